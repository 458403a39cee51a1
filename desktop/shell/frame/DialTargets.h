#pragma once
// Dial targets as the pages, the chooser and the number edit give them: what kind of party a text
// names, and the two forms of a customer's number while the platform hides numbers from the agent
// (masked for the agent's eyes, encoded for page addresses).

#include <string>

// The kind that goes with a target on ActionAgentOutDial.
enum DialTargetKind : short { kTargetUnknown = -1, kTargetDepartment = 3, kTargetAgent = 4, kTargetPhone = 5,
                              kTargetExtension = 6 };

struct DialTarget {
    std::string target;
    short kind = 0;
    std::string extra;
};

// Classifies input ("PhoneNum:…", "AgentAccount:…", "a@b.c", "8001#", digits; extra data after "|").
// An empty input leaves result as the caller gave it. hide_numbers keeps the text out of the log.
void AnalyzeCallTarget(const std::string& input, DialTarget& result, bool hide_numbers);

bool IsEmailTarget(const std::string& text);        // an agent's account: name@company.domain
bool IsExtensionTarget(const std::string& text);    // digits and a final "#"
bool IsPhoneTarget(const std::string& text);        // digits, optionally after "T<trunk>:"

// The masked form ("139****1111") while hiding; any other text unchanged.
std::string MaskPhoneNumber(const std::string& number, bool hide_numbers);
// The page form ("~" and letters with noise digits) while hiding; any other text unchanged.
std::string EncodeNumberForPage(const std::string& number, bool hide_numbers);
// The number back from its page form; any other text, and every text while numbers are not hidden,
// unchanged.
std::string DecodeHiddenNumber(const std::string& text, bool hide_numbers);
// The text URL-encoded (bytes of the platform's code page) when the UrlEncode setting is on.
std::string EncodeForUrlIfSet(const std::string& text);
