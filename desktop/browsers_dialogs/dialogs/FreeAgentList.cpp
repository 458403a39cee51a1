/*
 * Turns the control's free-agent text into groups and derives the strings the chooser shows and
 * dials. FreeAgentListOfEvent strips the event's leading fields, and ParseFreeAgentList splits the
 * rest and merges entries by trimmed group name. The remaining functions work on single names or
 * entries and keep no state between calls.
 */
#include "desktop/browsers_dialogs/dialogs/FreeAgentList.h"

#include "desktop/foundation/delimiters.h"

#include <QString>

namespace call_dialogs {

namespace {

constexpr size_t kMinFields = 3;  // the group and at least two agent fields, empty ones counted

struct merged_group {
    FreeAgentGroup group;
    size_t fields = 0;
};

}  // namespace

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<FreeAgentGroup> ParseFreeAgentList(const std::string& list)
{
    std::vector<std::string> entries;
    tambra::SplitByDelimiter(list, "|", entries);
    std::vector<merged_group> merged;
    for (const std::string& entry : entries) {
        if (entry.empty()) continue;
        std::vector<std::string> fields;
        tambra::SplitByDelimiter(entry, ",", fields);
        const std::string name = Trim(fields.front());
        merged_group* target = nullptr;
        for (merged_group& m : merged) {
            if (m.group.name == name) target = &m;
        }
        const bool repeated = target != nullptr;
        if (!repeated) {
            // The count starts at 1 for the group name. "Sales,a(A)" alone reaches 2 and is
            // dropped, while "Sales,a(A)|Sales,b(B)" reaches 3 and is kept with both agents.
            merged.push_back({{name, {}}, 1});
            // The pointer is taken after push_back, since growing the vector may move its
            // elements.
            target = &merged.back();
        }
        for (size_t i = 1; i < fields.size(); ++i) {
            const std::string agent = Trim(fields[i]);
            // A repeated group brings only its non-empty agents along.
            if (repeated && agent.empty()) continue;
            ++target->fields;
            if (!agent.empty()) target->group.agents.push_back(agent);
        }
    }
    std::vector<FreeAgentGroup> groups;
    for (merged_group& m : merged) {
        if (m.fields >= kMinFields) groups.push_back(std::move(m.group));
    }
    return groups;
}

std::string FreeAgentListOfEvent(const std::string& text)
{
    constexpr const char* kSeparator = "::";
    constexpr int kFieldsBefore = 3;
    size_t at = 0;
    for (int i = 0; i < kFieldsBefore; ++i) {
        // Only the first three separators are consumed, so a later "::" stays part of the list.
        at = text.find(kSeparator, at);
        if (at == std::string::npos) return text;
        at += 2;
    }
    return text.substr(at);
}

std::string GroupHeaderText(const std::string& group_name)
{
    return group_name.substr(0, group_name.find('/'));
}

std::string GroupDialTarget(const std::string& header_text, const std::vector<std::string>& group_names)
{
    std::string target = header_text;
    for (const std::string& name : group_names) {
        // For the header "Sales", the name "Sales/12" gives "12". The exact comparison keeps
        // "Sales East/7" from matching, and when no group matches the header text itself is the
        // target.
        if (name.find(target) == std::string::npos || GroupHeaderText(name) != target) continue;
        const size_t slash = name.find('/');
        target = slash == std::string::npos ? name : name.substr(slash + 1);
    }
    return target;
}

ItemTexts SplitItemText(const std::string& entry)
{
    const size_t open = entry.find('(');
    const size_t close = entry.rfind(')');
    // Text such as ")x(" has its brackets in the wrong order and is taken whole. "801(Ann)" gives
    // dial "801" and shown "Ann"; "801()" shows "801".
    if (open == std::string::npos || close == std::string::npos || close < open) return {entry, entry};
    ItemTexts texts{entry.substr(0, open), entry.substr(open + 1, close - open - 1)};
    if (texts.shown.empty()) texts.shown = texts.dial;
    return texts;
}

std::string ShortenShown(const std::string& shown)
{
    // Length is counted in QString's UTF-16 units, not bytes, so a multi-byte UTF-8 letter counts
    // as a letter would on screen. "Alexandra" has nine and becomes "Alexandr...".
    const QString text = QString::fromStdString(shown);
    if (text.size() <= kMaxShownChars) return shown;
    return text.left(kMaxShownChars).toStdString() + "...";
}

}  // namespace call_dialogs
