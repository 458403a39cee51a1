#pragma once
// Turning received bytes into message objects, and the one answer the platform sends that no
// service class carries.

#include "service/protocol/SIPCCMessage.h"
#include "service/protocol/message_codec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform_sim {

// A fresh object of the service class that carries (class, type); null when none does.
std::unique_ptr<SIPCCMessage> make_message(int32_t msg_class, int32_t msg_type);

// The received bytes decoded into their class; null when no class carries them or they are
// malformed.
std::shared_ptr<SIPCCMessage> decode_message(const char* data, int32_t length);

// The message's bytes in the shortest form its class decodes: every optional tail left out. A class
// without a tail gives its whole encoding.
std::string shortest_form(const SIPCCMessage& message);

// The register server's service list as the agent's service reads it: each address as the decimal
// value of its stored (network-order) word, each port as stored.
struct listed_service {
    int32_t type = 0;
    int32_t id = 0;
    uint32_t ip = 0;    // network order
    uint16_t port = 0;  // network order
};
std::string register_service_list(const std::vector<listed_service>& services);

// "(class,type) name", for the lines the program prints.
std::string describe(int32_t msg_class, int32_t msg_type);

}  // namespace platform_sim

// The ACD's answer to a heart beat and the gateway's answer to a LAN probe: class, type and a
// service code, 12 bytes. The service reads only its type.
struct SIPCCMsg_HeartBeatResponse : quorvex::wire::message<SIPCCMsg_HeartBeatResponse> {
    static constexpr const char* dump_name = "SIPCCMsg_HeartBeatResponse";
    int32_t ServiceCode = 0;

    SIPCCMsg_HeartBeatResponse() : message(quorvex::Class_HeartBeat, quorvex::Type_HeartBeatResponse) {}

    template <class V>
    void fields(V& f)
    {
        f(quorvex::wire::int32_field("ServiceCode", ServiceCode));
    }
};
