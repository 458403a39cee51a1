#pragma once
// The class and type name tables, in value order.

#include "service/protocol/msg_names.h"

namespace quorvex {

extern const enum_name kMsgClassNames[];
extern const int kMsgClassNameCount;
extern const enum_name kMsgTypeNames[];
extern const int kMsgTypeNameCount;

}  // namespace quorvex
