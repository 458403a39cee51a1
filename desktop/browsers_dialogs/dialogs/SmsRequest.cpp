#include "desktop/browsers_dialogs/dialogs/SmsRequest.h"

#include "desktop/foundation/Utilities.h"

namespace call_dialogs {

namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

SmsRequest CheckSms(const std::string& numbers, const std::string& text)
{
    if (numbers.empty() || text.empty()) return {SmsCheck::empty, {}};
    if (numbers.find('|') != std::string::npos) return {SmsCheck::number_error, {}};
    if (PlatformByteCount(text) >= kMaxSmsBytes) return {SmsCheck::too_long, {}};
    std::string joined = numbers;
    replace_all(joined, ",", "|");
    replace_all(joined, "，", "|");
    return {SmsCheck::ok, joined};
}

}  // namespace call_dialogs
