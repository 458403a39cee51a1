#pragma once
// The free-agent list the control reports, read into the groups the out-dial agent chooser shows.
// The text: entries joined by "|", each entry's fields joined by ","; field one names the group
// ("name" or "name/code"), every further field is an agent ("dial(name)"). "##1" and "##3" stand for
// "|" and "," inside a field. All fields are trimmed.

#include <string>
#include <vector>

namespace call_dialogs {

struct FreeAgentGroup {
    std::string name;                 // the trimmed first field, "/code" included
    std::vector<std::string> agents;  // the non-empty agent fields, in order
};

// Entries of one group are merged under its first entry, whatever stands between them; a group whose
// entries hold fewer than three fields together (counting empty ones) is left out, as is every empty
// entry.
std::vector<FreeAgentGroup> ParseFreeAgentList(const std::string& list);

// The list in the control's event text "bEnd::group::nickname::list"; a text of another shape is the
// list itself.
std::string FreeAgentListOfEvent(const std::string& text);

// The header's text: the group name before its first "/".
std::string GroupHeaderText(const std::string& group_name);
// The group's dial target: the code after the first "/", or the whole name without one.
std::string GroupDialTarget(const std::string& header_text, const std::vector<std::string>& group_names);

// An item's texts: the dial text before the first "(", the shown text between the first "(" and the
// last ")" (the dial text when that is empty); the whole entry for both without such a pair.
struct ItemTexts {
    std::string dial;
    std::string shown;
};
ItemTexts SplitItemText(const std::string& entry);
// A shown text of more than kMaxShownChars characters is cut to them and "..." follows.
constexpr int kMaxShownChars = 8;
std::string ShortenShown(const std::string& shown);

// The dial kinds the chooser hands the main frame with a chosen target.
enum DialTargetKind : int16_t { kOwnGroup = 1, kOwnGroupAgent = 2, kOtherGroup = 3, kOtherGroupAgent = 4 };

std::string Trim(const std::string& text);

}  // namespace call_dialogs
