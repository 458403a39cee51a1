#pragma once
// The agent's outbound-dial settings: trunk groups with their caller numbers, the company's default
// group, the forbidden numbers and the web check of dialled numbers. Filled at every login; the
// outbound-dial actions choose a trunk group and a caller number from it before each outside call.

#include <json/value.h>

#include <set>
#include <string>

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
};

}  // namespace quorvex
