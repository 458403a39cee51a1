/*
 * Validates an SMS and prepares its number list, reporting the first check that fails and
 * returning numbers only on success.
 */
#include "desktop/browsers_dialogs/dialogs/SmsRequest.h"

#include "desktop/foundation/Utilities.h"
#include "service/foundation/string_utils.h"

namespace call_dialogs {

SmsRequest CheckSms(const std::string& numbers, const std::string& text)
{
    if (numbers.empty() || text.empty()) return {SmsCheck::empty, {}};
    if (numbers.find('|') != std::string::npos) return {SmsCheck::number_error, {}};
    if (PlatformByteCount(text) >= kMaxSmsBytes) return {SmsCheck::too_long, {}};
    // "|" was refused above because it is the joiner here: "13,14，15" becomes "13|14|15".
    return {SmsCheck::ok, quorvex::replace_all(quorvex::replace_all(numbers, ",", "|"), "，", "|")};
}

}  // namespace call_dialogs
