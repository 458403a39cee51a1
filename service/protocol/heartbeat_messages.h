/*
 * Describes the heart beat and its list of idle web chats as one ordered visit over the fields, so
 * a single list gives both the wire order and the dump's line numbers. The visit may stop at four
 * points where f.more() answers false, and the fields it did not reach keep the values they had.
 * ReleaseBuffers puts clientType and redundancyRate back to their initial 1.
 */
#pragma once
// The platform heart beat.

#include "service/protocol/message_codec.h"

#include <optional>
#include <string>
#include <vector>

// The idle time of one web chat, reported by the desktop.
struct ChatIdleEntry {
    std::string callID;
    int32_t idleTime = 0;  // seconds

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("callID", callID));
        f(int32_net_field("idleTime", idleTime));
    }
};

struct SIPCCMsg_HeartBeat : quorvex::wire::message<SIPCCMsg_HeartBeat> {
    static constexpr const char* dump_name = "SIPCCMsg_HeartBeat";

    std::optional<std::string> theSender;  // absent, or the sender's text (possibly empty)
    uint32_t sipPhoneIP = 0;
    uint16_t sipPhoneRtpPort = 0;
    uint16_t sipPhoneRtcpPort = 0;
    int32_t clientType = 1;
    int32_t redundancyRate = 1;
    std::vector<ChatIdleEntry> chatIdle;

    SIPCCMsg_HeartBeat() : message(quorvex::Class_HeartBeat, quorvex::Type_HeartBeat) {}

    // An absent sender and an empty one both come back as "", so read theSender where the
    // difference matters.
    std::string sender() const { return theSender.value_or(std::string()); }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(optional_text_in_block_field("theSender", theSender).at(4));
        if (!f.more()) return;
        f(ipv4_field("sipPhoneIP", sipPhoneIP).at(1));
        f(port_field("sipPhoneRtpPort", sipPhoneRtpPort).at(2));
        f(port_field("sipPhoneRtcpPort", sipPhoneRtcpPort).at(3));
        if (!f.more()) return;
        f(int32_field("clientType", clientType).at(5).label("clientType\t     = "));
        if (!f.more()) return;
        f(int32_field("redundancyRate", redundancyRate).at(6));
        if (!f.more()) return;
        f(list<int32_net, ChatIdleEntry>("entries", chatIdle).while_at_least(kChatIdleEntryMinimum));
    }

    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        clientType = 1;
        redundancyRate = 1;
    }

protected:
    SIPCCMsg_HeartBeat(int32_t msg_class, int32_t msg_type) : message(msg_class, msg_type) {}

private:
    // The idle time takes 4 bytes, which leaves 1 for the empty call id; a rest of 4 bytes cannot
    // hold an entry.
    static constexpr size_t kChatIdleEntryMinimum = 5;  // an empty call id and the idle time
};
