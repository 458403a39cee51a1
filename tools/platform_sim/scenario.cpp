/*
 * Turns a JSON scenario into a platform_config, refusing values of the wrong kind and keys that no
 * reader asked for. parse_scenario walks the document through small readers that all look members
 * up with ask, which notes each name per object in a thread-local table. Readers report a bad
 * value by throwing std::invalid_argument with the member's name, and parse_scenario turns that
 * into the error text. After the walk, the table is compared with the keys actually present. The
 * caller's config is replaced only when both steps succeed.
 */
#include "tools/platform_sim/scenario.h"

#include "service/foundation/json_text.h"

#include <json/json.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace platform_sim {

namespace {

// The keys each object of the scenario was asked for while it was read; whatever else an object
// holds is a key no reader knows (a typing error, usually), and the scenario is refused.
thread_local std::map<const Json::Value*, std::set<std::string>>* t_asked = nullptr;

// Look members up through this and not with object[name], or a valid key will later be refused as
// unknown. For an absent member the const lookup gives a shared null value and adds nothing to the
// object, so the addresses used as table keys stay valid.
const Json::Value& ask(const Json::Value& object, const char* name)
{
    if (t_asked != nullptr) (*t_asked)[&object].insert(name);
    return object[name];
}

// The first key of an object read that was never asked for; empty when there is none.
std::string unknown_key(const std::map<const Json::Value*, std::set<std::string>>& asked)
{
    // The table is ordered by object address, so with two unknown keys the one reported need not
    // be the first in the text. Absent objects share the null value, which has no member names and
    // so reports nothing.
    for (const auto& [object, names] : asked) {
        for (const std::string& name : object->getMemberNames()) {
            if (names.count(name) == 0) return name;
        }
    }
    return "";
}

// Readers of one optional member: a member of the wrong kind throws its name.
void read(const Json::Value& object, const char* name, std::string& out)
{
    // An absent member and an explicit null both leave out as it was, so the defaults already in
    // the target struct survive.
    const Json::Value& v = ask(object, name);
    if (v.isNull()) return;
    if (!v.isString()) throw std::invalid_argument(name);
    out = v.asString();
}

// Takes the integer fields of other widths; the bool and milliseconds overloads are not templates
// and win for their own types. A JSON true is not an integer here and is refused.
template <class Int>
void read(const Json::Value& object, const char* name, Int& out)
{
    const Json::Value& v = ask(object, name);
    if (v.isNull()) return;
    if (!v.isInt()) throw std::invalid_argument(name);
    out = static_cast<Int>(v.asInt());
}

void read(const Json::Value& object, const char* name, bool& out)
{
    const Json::Value& v = ask(object, name);
    if (v.isNull()) return;
    if (!v.isBool()) throw std::invalid_argument(name);
    out = v.asBool();
}

void read(const Json::Value& object, const char* name, std::chrono::milliseconds& out)
{
    // Starting from the current value keeps the default when the member is absent: a default of
    // 3000 ms goes in as 3000 and comes back unchanged. Negative durations are refused under the
    // same name.
    int ms = static_cast<int>(out.count());
    read(object, name, ms);
    if (ms < 0) throw std::invalid_argument(name);
    out = std::chrono::milliseconds(ms);
}

// Null passes for either kind, so an optional section that is missing can be read like an empty
// one: loops over it run zero times and reads from it change nothing.
const Json::Value& member(const Json::Value& object, const char* name, bool array)
{
    const Json::Value& v = ask(object, name);
    if (!v.isNull() && (array ? !v.isArray() : !v.isObject())) throw std::invalid_argument(name);
    return v;
}

void read_login(const Json::Value& v, login_settings& s)
{
    read(v, "manager_id", s.manager_id);
    read(v, "park_reasons", s.park_reasons);
    read(v, "caller_no", s.caller_no);
    read(v, "trunk_settings", s.trunk_settings);
    read(v, "second_domain_name", s.second_domain_name);
    read(v, "remind_talk_time", s.remind_talk_time);
    read(v, "remind_process_time", s.remind_process_time);
    read(v, "func_id", s.func_id);
    read(v, "hide_phone", s.hide_phone);
    read(v, "user_role", s.user_role);
    read(v, "client_need_update", s.client_need_update);
    read(v, "heart_beat_server", s.heart_beat_server);
    read(v, "allow_text_call", s.allow_text_call);
    read(v, "can_conference", s.can_conference);
    read(v, "data_trans", s.data_trans);
    read(v, "route_select", s.route_select);
    read(v, "record_server", s.record_server);
    read(v, "dial_check", s.dial_check);
    read(v, "collect_net_info", s.collect_net_info);
}

// The names under "addresses" are data and not fixed keys, so the unknown-key check does not see
// them; this test against role_places catches a mistyped one instead.
bool is_role(const std::string& name)
{
    for (const role_place& place : role_places())
        if (name == place.role) return true;
    return false;
}

agent_record read_agent(const Json::Value& v, const login_settings& defaults)
{
    if (!v.isObject()) throw std::invalid_argument("agents");
    agent_record agent;
    // The shared settings are copied first and the agent's own "login" is read over them. If the
    // top level sets hide_phone and manager_id and the agent sets only hide_phone, manager_id
    // still comes from the top level.
    agent.login = defaults;
    read_login(member(v, "login", false), agent.login);
    read(v, "corp", agent.corp);
    read(v, "agent", agent.agent);
    read(v, "password", agent.password);
    read(v, "department", agent.department);
    read(v, "nick_name", agent.nick_name);
    read(v, "login_succ_mode", agent.login_succ_mode);
    for (const Json::Value& group : member(v, "skill_groups", true)) {
        // Elements have no name of their own, so a bad one is reported under the name of its
        // array. The order of the groups is kept.
        if (!group.isString()) throw std::invalid_argument("skill_groups");
        agent.skill_groups.push_back(group.asString());
    }
    return agent;
}

scripted_call read_call(const Json::Value& v)
{
    if (!v.isObject()) throw std::invalid_argument("calls");
    scripted_call call;
    read(v, "agent", call.agent);
    read(v, "after_ready_ms", call.after_ready);
    read(v, "caller", call.caller);
    read(v, "called", call.called);
    read(v, "caller_type", call.caller_type);
    read(v, "codec", call.codec);
    read(v, "skill_group", call.skill_group);
    read(v, "original_data", call.original_data);
    return call;
}

extension_record read_extension(const Json::Value& v)
{
    if (!v.isObject()) throw std::invalid_argument("extensions");
    extension_record extension;
    read(v, "agent", extension.agent);
    read(v, "real_numbers", extension.real_numbers);
    return extension;
}

}  // namespace

bool parse_scenario(const std::string& json, platform_config& config, std::string& error)
{
    Json::Value root;
    // The error pointer goes to the parser, so a syntax error is reported in the parser's own
    // words.
    if (!quorvex::parse_json(json, root, &error)) return false;
    // Looking up a member by name is valid only on an object or null, so a top-level array or
    // number has to be turned away before the readers run.
    if (!root.isObject()) {
        error = "the scenario is not a JSON object";
        return false;
    }
    // Everything is read into a local, so a failure halfway, say in the second call, leaves the
    // caller's config untouched.
    platform_config parsed;
    std::map<const Json::Value*, std::set<std::string>> asked;
    // The table lives on this stack frame, so the pointer must be cleared on both ways out, as the
    // handler and the line after it do. Being thread-local, it lets two threads parse at the same
    // time.
    t_asked = &asked;
    try {
        read(root, "address_prefix", parsed.address_prefix);
        const Json::Value& addresses = member(root, "addresses", false);
        for (const std::string& name : addresses.getMemberNames()) {
            if (!addresses[name].isString() || !is_role(name)) throw std::invalid_argument("addresses");
            parsed.addresses[name] = addresses[name].asString();
        }
        // The top-level login has to be read before the agents, because read_agent copies these
        // defaults into every record.
        login_settings defaults;
        read_login(member(root, "login", false), defaults);
        for (const Json::Value& agent : member(root, "agents", true))
            parsed.agents.push_back(read_agent(agent, defaults));
        for (const Json::Value& call : member(root, "calls", true)) parsed.calls.push_back(read_call(call));
        read(root, "dial_check_code", parsed.dial_check_code);
        read(root, "callee_answers_after_ms", parsed.callee_answers_after);
        read(root, "gateway_tone_hz", parsed.gateway_tone_hz);
        // Here the member names are the extension numbers themselves. The object is walked
        // directly and not through ask, so any number is accepted, while the keys inside each
        // entry are still checked.
        const Json::Value& extensions = member(root, "extensions", false);
        for (const std::string& number : extensions.getMemberNames())
            parsed.extensions[number] = read_extension(extensions[number]);
    } catch (const std::invalid_argument& wrong) {
        t_asked = nullptr;
        error = std::string("wrong value for \"") + wrong.what() + "\"";
        return false;
    }
    t_asked = nullptr;
    // Runs only after a complete walk, since a key not yet reached would look unknown. It also
    // needs root alive, because the table points into it.
    const std::string unknown = unknown_key(asked);
    if (!unknown.empty()) {
        error = "unknown key \"" + unknown + "\"";
        return false;
    }
    config = std::move(parsed);
    return true;
}

const char* demo_scenario()
{
    // The text is a literal, so the pointer stays valid for the whole run. Its keys must stay
    // among those the readers ask for, or parse_scenario refuses it. Sections left out, such as
    // "login" and "addresses", keep the defaults of platform_config.
    return R"json({
  "gateway_tone_hz": 440,
  "agents": [
    {
      "corp": "demo",
      "agent": "1001",
      "password": "1234",
      "department": "Sales",
      "skill_groups": ["1|Support"],
      "nick_name": "Demo agent",
      "login_succ_mode": 1
    }
  ],
  "calls": [
    {
      "agent": "1001",
      "after_ready_ms": 3000,
      "caller": "13800000000",
      "called": "4000000000",
      "caller_type": 2,
      "codec": "G711",
      "skill_group": "1|Support"
    }
  ]
}
)json";
}

}  // namespace platform_sim
