#pragma once
// What the SMS dialog checks before a send: both texts given, no "|" among the numbers, a message
// under 400 bytes as the platform counts them (GB18030); numbers typed with "," or "，" between
// them go to the control joined by "|".

#include <cstddef>
#include <string>

namespace call_dialogs {

constexpr size_t kMaxSmsBytes = 400;  // a message of this many bytes is already too long

enum class SmsCheck { ok, empty, number_error, too_long };

struct SmsRequest {
    SmsCheck check = SmsCheck::empty;
    std::string numbers;  // "|"-joined, when ok
};

SmsRequest CheckSms(const std::string& numbers, const std::string& text);

}  // namespace call_dialogs
