#pragma once
// Reads a function call of the agent-panel control: its head (class, id, name), then the arguments
// behind it in the order the function fixes. Every read stays inside the received bytes; the first
// one that would not fails this and every later read.

#include "service/protocol/wire_io.h"

#include <cstdint>
#include <string>

namespace quorvex {

class desktop_call {
public:
    desktop_call(const char* data, int32_t length);

    bool text(std::string& out);  // the bytes up to the next NUL
    bool int16(int16_t& out);
    bool int32(int32_t& out);

    bool ok() const { return reader_.ok(); }
    int32_t msg_class() const { return msg_class_; }
    int32_t id() const { return id_; }
    const std::string& name() const { return name_; }

private:
    wire::reader reader_;
    int32_t msg_class_ = 0;
    int32_t id_ = 0;
    std::string name_;
};

}  // namespace quorvex
