/*
 * Checks the text that message_to_string() builds from a message's field list. Two probe messages
 * declare their own fields: secret_probe marks some as secret and kinds_probe has one of each
 * printable kind. Their fields() templates are what the dump walks, so a label, a formatter or a
 * secret mark given there decides what appears. The last test uses the real heart beat to show
 * that the message type decides whether there is a dump at all.
 */
#include "service/protocol/heartbeat_messages.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/state_names.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>
#include <vector>

using quorvex::message_to_string;

namespace {

// Nested record with one open and one secret field. It appears in secret_probe both as a single
// record and as list elements, so the secret mark is tested at both depths.
struct credentials {
    std::string user;
    std::string pass;

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("user", user));
        // The label says nothing of a secret, so only the secret() mark can keep this value out of
        // the dump.
        f(string_field("comment", pass).secret());
    }
};

// A login-like message whose secrets sit behind innocent labels.
struct secret_probe : quorvex::wire::message<secret_probe, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "secret_probe";

    std::string account;
    std::string token;
    std::string passKey;
    credentials login;
    std::vector<credentials> more;
    int32_t code = 0;

    secret_probe() : message(quorvex::Class_Client, quorvex::Type_Client_UserLogin) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("account", account));
        f(text_in_block_field("nickname", token).secret().label("nickname = "));
        f(string_field("displayNameOfTheAgent", passKey).at(0).secret());
        f(record("login", login));
        // The formatter deliberately returns a password: the list's secret() mark has to win over
        // as(), or the text would reach the dump.
        f(list<int32_le, credentials>("more", more).secret().as([](const std::vector<credentials>& v) {
            return v.empty() ? std::string() : v.front().pass;
        }));
        f(int32_field("code", code));
    }
};

// One field of each kind the dumps print, under a label width of 10.
struct kinds_probe : quorvex::wire::message<kinds_probe, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "kinds_probe";
    static constexpr int dump_label_column = 10;
    static constexpr bool dump_newline_at_end = true;

    std::string empty;
    std::string raw;
    std::string text;
    uint16_t port = 0;
    uint16_t hostPort = 0;
    uint32_t ip = 0;
    uint8_t flag = 0;
    uint8_t bEnd = 0;
    bool ok = false;
    int32_t agentState = 0;
    int32_t party = 0;
    int16_t small = 0;

    kinds_probe() : message(quorvex::Class_ACD, quorvex::Type_ACD_AgentQueryStateConf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // A label given through label() is printed as it stands, so this line has neither padding
        // nor a space after the equals sign.
        f(int32_field("agentState", agentState).label("agentState=").as([](const int32_t& s) {
            return "【" + quorvex::agent_state_name(s) + "】";
        }));
        f(text_in_block_field("empty", empty));
        f(block_field("raw", raw));
        f(text_in_block_field("text", text));
        f(port_field("port", port));
        f(port_host_field("hostPort", hostPort));
        f(ipv4_field("ip", ip));
        f(byte_field("flag", flag));
        f(byte_field("bEnd", bEnd).as([](const uint8_t& c) { return std::string(1, static_cast<char>(c)); }));
        f(bool_field("ok", ok));
        f(int32_field("party", party).as(quorvex::party_type_name));
        f(int16_field("small", small));
        // Shows the same member again under a 13-character label. That exceeds the column of 10,
        // so the expected line has no padding and no space around the equals sign.
        f(int16_field("theLongestOne", small));
    }
};

}  // namespace

TEST(MessageDump, SecretsNeverPrintWhateverTheirLabel)
{
    secret_probe m;
    m.account = "agent7";
    m.token = "T0KEN";
    m.passKey = "PASSKEY";
    m.login = {"u1", "hunter2"};
    m.more = {{"u2", "s3cret"}};
    m.code = 4;
    // The record's user field prints as a line of its own, with no line for "login". Secret fields
    // vanish with their labels, leaving no masked placeholder.
    const std::string dump = message_to_string(m);
    EXPECT_EQ(dump,
              "secret_probe\n"
              "account = agent7\n"
              "user    = u1\n"
              "code    = 4");
    for (const char* secret : {"T0KEN", "PASSKEY", "hunter2", "s3cret", "nickname", "comment"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(dump.find(secret), std::string::npos);
    }
}

TEST(MessageDump, EachKindOfValuePrintsAsTheLogShowsIt)
{
    kinds_probe m;
    // The explicit length keeps the bytes after the embedded NUL in the string. The dump still
    // stops at the NUL and prints "ab".
    m.raw = std::string("ab\0cd", 5);
    // A block as it travels: length 5 in little-endian order, then five bytes with a NUL in the
    // middle. Reading it through text_in_block gives m.text its value the way a decoder would.
    const std::string wire_text("\x05\0\0\0ab\0cd", 9);
    quorvex::wire::reader r(wire_text.data(), wire_text.size());
    ASSERT_TRUE(quorvex::wire::text_in_block::read(r, m.text));
    // 0x1F90 is 8080 in network order. Copying the bytes keeps that order in memory on any host,
    // as port_field expects, while hostPort below holds a plain host-order number and prints the
    // same.
    const unsigned char port_bytes[2] = {0x1F, 0x90};
    std::memcpy(&m.port, port_bytes, 2);
    m.hostPort = 8080;
    m.ip = inet_addr("192.168.0.1");
    // A byte field prints as a signed number, so 0xFF comes out as -1.
    m.flag = 0xFF;
    m.bEnd = 'Y';
    m.ok = true;
    m.agentState = 1;
    m.party = 9;
    m.small = -3;
    EXPECT_EQ(message_to_string(m),
              "kinds_probe\n"
              "agentState=【等待】\n"
              "empty     = \n"
              "raw       = ab\n"
              "text      = ab\n"
              "port      = 8080\n"
              "hostPort  = 8080\n"
              "ip        = 192.168.0.1\n"
              "flag      = -1\n"
              "bEnd      = Y\n"
              "ok        = 1\n"
              "party     = unknown\n"
              "small     = -3\n"
              "theLongestOne=-3\n");
}

TEST(MessageDump, TheTypeAloneDecides)
{
    SIPCCMsg_HeartBeat beat;
    beat.theSender = "a";
    // rfind with position 0 can match only at the start, so this tests the first line and leaves
    // the rest of the dump open.
    EXPECT_EQ(message_to_string(beat).rfind("SIPCCMsg_HeartBeat\n", 0), 0u);

    SIPCCMsg_HeartBeat control_link_beat;  // the control link's heart beat shares the codec
    control_link_beat.msgClass = quorvex::Class_OCXHeart;
    control_link_beat.msgType = quorvex::Type_OCXHeart_Send;
    EXPECT_EQ(message_to_string(control_link_beat), "");

    // Only msgType changes here and the class stays that of a heart beat, so the type by itself is
    // enough to leave the dump empty.
    for (int32_t type : {59, 106, 423, 810, 856, -1, 892}) {
        SCOPED_TRACE(type);
        SIPCCMsg_HeartBeat other;
        other.msgType = type;
        EXPECT_EQ(message_to_string(other), "");
    }
}
