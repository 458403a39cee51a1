#pragma once
// Names of numbered things for log lines: message classes and types here, the control link's ids,
// agent states, party types and server kinds beside them.

#include <cstdint>
#include <string>

namespace quorvex {

struct enum_name {
    int32_t value;
    const char* name;
};

// The shared lookup of every name table: a copy of the first matching name, or "unknown".
std::string lookup_enum_name(const enum_name* table, int count, int32_t value);

std::string msg_class_name(int32_t msg_class);
std::string msg_type_name(int32_t msg_type);

}  // namespace quorvex
