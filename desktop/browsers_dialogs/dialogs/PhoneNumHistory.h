#pragma once
// The dialled-number list of the history file, newest first, at most ten. Numbers stored before this
// start show the mark "[>>]" in front; a number is the same with or without it.

#include <cstddef>
#include <string>
#include <vector>

namespace call_dialogs {

constexpr size_t kMaxNumbers = 10;
constexpr const char* kStoredMark = "[>>]";

// Gives every entry that does not begin with "[" the mark.
void MarkStored(std::vector<std::string>& list);
// Puts the number first unless it is there already (false then); the oldest goes past ten.
bool AddNumber(std::vector<std::string>& list, const std::string& number);
// A button's text without its four-character mark.
std::string BareNumber(const std::string& shown);

}  // namespace call_dialogs
