#pragma once
// The record at the end of a delivered call: the remote client's kind and the video peer.

#include "service/protocol/message_fields.h"

#include <cstdint>
#include <string>

struct CallExtRecord {
    static constexpr size_t kMinimumSize = 15;  // its size with an empty text

    int32_t firstNumber = -1;
    int32_t clientKind = 0;  // 3: a mini-program client
    uint32_t videoIp = 0;    // network order
    uint16_t videoPort = 0;  // network order
    std::string text;

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("firstNumber", firstNumber));
        f(int32_field("clientKind", clientKind));
        f(ipv4_field("videoIp", videoIp));
        f(port_field("videoPort", videoPort));
        f(string_field("text", text));
    }
};
