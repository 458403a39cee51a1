#pragma once
// The service's notices in words: event 18's kinds with what their text says, and event 25's JSON
// summed up, so that a person reads the shell's lines without the link's numbers.

#include <cstdint>
#include <string>

namespace corvane {

// "41 phone numbers hidden: no" for kind 41 with "0"; an unknown kind keeps its text in quotes.
std::string notice_words(int16_t kind, const std::string& text);

// Event 25's {"name", "param"}: the trunk list counted, a token withheld, other texts cut short.
std::string receive_info_words(const std::string& json_text);

}  // namespace corvane
