#pragma once
// Scenario files: the platform's configuration as JSON.
//
// {"address_prefix": "127.0.0.",
//  "addresses": {"acd": "127.0.0.6", ...},
//  "agents": [{"corp", "agent", "password", "department", "skill_groups": ["1|Support"],
//              "nick_name", "login_succ_mode", "login": {...}}],
//  "login": {"manager_id", "park_reasons", "caller_no", "trunk_settings", "second_domain_name",
//            "remind_talk_time", "remind_process_time", "func_id", "hide_phone", "client_need_update",
//            "heart_beat_server", "allow_text_call", "can_conference", "data_trans",
//            "route_select", "record_server", "dial_check"},
//  "calls": [{"agent", "after_ready_ms", "caller", "called", "caller_type", "codec",
//             "skill_group", "original_data"}],
//  "dial_check_code": 1, "callee_answers_after_ms": 1000,
//  "extensions": {"801": {"agent", "real_numbers"}}}
//
// Every member may be left out; it then keeps its default. The top-level "login" gives every
// agent's login replies; an agent's own "login" changes its members for that agent.

#include "tools/platform_sim/platform_config.h"

#include <string>

namespace platform_sim {

// False with a reason when the text is not such JSON (or a member has the wrong kind).
bool parse_scenario(const std::string& json, platform_config& config, std::string& error);

// The embedded demo scenario, the text of tools/platform_sim/demo_scenario.json: one agent that
// can log in and receives a delivered call a few seconds after becoming ready.
const char* demo_scenario();

}  // namespace platform_sim
