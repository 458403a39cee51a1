#pragma once
// The local time of the call, in whole seconds, as text.

#include <string>

namespace quorvex {

std::string now_datetime_string();  // "YYYY-MM-DD hh:mm:ss"
std::string now_date_string();      // "YYYY-MM-DD"
std::string now_time_hhmmss();      // "hhmmss"

}  // namespace quorvex
