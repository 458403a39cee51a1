#pragma once
// Answers and events as one readable line each, read by the argument layout of their id.

#include "standins/corvane/control.h"

#include <string>

namespace corvane {

std::string describe(const link_message& m);

}  // namespace corvane
