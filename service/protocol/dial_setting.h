#pragma once
// The agent's outbound-dial settings: trunk groups with their caller numbers, the company's default
// group, the forbidden numbers and the web check of dialled numbers. Filled at every login; the
// outbound-dial actions choose a trunk group and a caller number from it before each outside call.

#include <json/value.h>

#include <cstdint>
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

    // Trunk choice for one outside call; each sets current_group.
    // By the callee's area code: an exact rule, then a rule as a regular expression over the whole
    // code, then "*"; only groups with active caller numbers. False, nothing changed, when none fits.
    bool do_area_code_match(const std::string& area_code);
    // At weighted chance among the groups with active numbers (all groups when none has any); with
    // no weight at all nothing is chosen. Always true.
    bool do_rand();
    // Among the groups that own the number, at weighted chance; false when none does, and then the
    // default group with that number alone. An empty number: false, nothing changed.
    bool set_trunk_by_number(const std::string& caller_number);
    // The current group's value of the key; empty when it holds no text there.
    std::string get_string(const std::string& key) const;
    // One item of a ";" list, moving on to the next item once a second; the flag changes nothing.
    static std::string random_number(bool limited, const std::string& list);

    // Where do_rand and set_trunk_by_number draw from; tests put in their own.
    static uint64_t (*random_source)();
};

// The weight of a group: its "dialingPercent" times 100, 0 when that is no number or not positive.
uint64_t group_weight(const Json::Value& group);
// The index whose share of the summed weights holds roll (taken modulo the sum); weights.size() when
// the sum is 0.
size_t weighted_pick(const std::vector<uint64_t>& weights, uint64_t roll);
// An empty text gives 0; otherwise the leading decimal value cut to 16 bits (0 when there is none).
uint16_t port_from_text(const std::string& text);

}  // namespace quorvex
