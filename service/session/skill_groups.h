#pragma once
// The agent's own skill group as the login recorded it: the first of its groups.

#include "service/protocol/conf.h"

#include <string>

namespace quorvex {

// "company%^#group" of the first group; empty when the agent has none.
inline std::string first_skill_group_entry(const conf& c)
{
    return c.departmentItems.empty() ? std::string() : c.departmentItems.front();
}

// The first group's name; empty when the agent has none.
inline std::string first_skill_group_name(const conf& c)
{
    return c.departments.empty() ? std::string() : c.departments.front();
}

}  // namespace quorvex
