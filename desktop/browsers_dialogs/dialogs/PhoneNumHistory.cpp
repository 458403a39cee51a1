/*
 * Keeps the dialled-number list in memory; the caller owns the vector and passes it in. MarkStored
 * sets off entries from an earlier run, AddNumber compares without that mark, and BareNumber
 * recovers what to dial from a button's text.
 */
#include "desktop/browsers_dialogs/dialogs/PhoneNumHistory.h"

#include <algorithm>
#include <cstring>

namespace call_dialogs {

namespace {

constexpr size_t kMarkLength = 4;

bool marked(const std::string& entry) { return !entry.empty() && entry.front() == '['; }

std::string without_stored_mark(const std::string& entry)
{
    return entry.compare(0, std::strlen(kStoredMark), kStoredMark) == 0 ? entry.substr(std::strlen(kStoredMark)) : entry;
}

}  // namespace

void MarkStored(std::vector<std::string>& list)
{
    for (std::string& entry : list) {
        if (!marked(entry)) entry = kStoredMark + entry;
    }
}

bool AddNumber(std::vector<std::string>& list, const std::string& number)
{
    const bool known = std::any_of(list.begin(), list.end(),
                                   [&](const std::string& entry) { return without_stored_mark(entry) == number; });
    if (known) return false;
    // A known number keeps its old place; only a new one goes to the front, unmarked.
    list.insert(list.begin(), number);
    if (list.size() > kMaxNumbers) list.resize(kMaxNumbers);
    return true;
}

std::string BareNumber(const std::string& shown)
{
    // Any text starting with "[" loses four characters: "[>>]123" gives "123". The min keeps
    // substr from throwing on shorter text such as "[1".
    return marked(shown) ? shown.substr(std::min(kMarkLength, shown.size())) : shown;
}

}  // namespace call_dialogs
