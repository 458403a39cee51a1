#pragma once
// The agent's outbound-dial settings: trunk groups with their caller numbers, the company's default
// group, the forbidden numbers and the web check of dialled numbers. Filled at every login; the
// outbound-dial actions choose a trunk group and a caller number from it before each outside call.

#include <json/value.h>

#include <set>
#include <string>
#include <vector>

namespace quorvex {

struct dial_setting {
    std::set<std::string> forbidden_numbers;
    Json::Value trunk_groups;   // array of trunk-group objects, in the order of the settings document
    Json::Value current_group;  // the group chosen for the call being set up
    Json::Value default_group;  // the company-level group
    bool corp_check_dialing = false;
    std::string check_dialing_url;

    // Before a new login: forgets the forbidden numbers and the trunk groups and turns the web check
    // off; the chosen and default groups and the check's address stay.
    void reset();

    // Replaces the settings with those of one out-dial settings document (null allowed); the
    // fallback caller numbers serve the default group when the document names none.
    void merge_trunk_page(const Json::Value& document, const std::string& fallback_caller_numbers);
    // Applies the desktop's selection (JSON text of an array of {"trunkGroupName",
    // "callerNumbersActive"}) to the trunk groups and returns them; modified tells that the
    // selection named numbers a group does not own. Saved to Config.ini only when asked.
    Json::Value set_caller_numbers_active(bool save, bool& modified, const std::string& selection);

    // Every group gets each key as a JSON string, with its default when missing or of another type.
    static void normalize_groups(Json::Value& groups);
    // The union of two ";" lists, sorted, without empty items; empty when either is not a string.
    static std::string merge_number_lists(const Json::Value& a, const Json::Value& b, const std::string& separator);
    static std::string join_number_list(const std::vector<std::string>& numbers);
    static void save_trunks(const std::string& text);
};

}  // namespace quorvex
