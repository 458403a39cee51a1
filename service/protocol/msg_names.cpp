/*
 * Turns message class and type numbers into log names, both through one linear scan over a table
 * and its count.
 */
#include "service/protocol/msg_names.h"
#include "service/protocol/msg_name_tables.h"

namespace quorvex {

std::string lookup_enum_name(const enum_name* table, int count, int32_t value)
{
    // Tables need no sorting; a zero count gives "unknown".
    for (int i = 0; i < count; ++i)
        if (table[i].value == value) return table[i].name;
    return "unknown";
}

std::string msg_class_name(int32_t msg_class) { return lookup_enum_name(kMsgClassNames, kMsgClassNameCount, msg_class); }
std::string msg_type_name(int32_t msg_type) { return lookup_enum_name(kMsgTypeNames, kMsgTypeNameCount, msg_type); }

}  // namespace quorvex
