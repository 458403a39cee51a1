/*
 * Merges the trunk groups of a settings document, narrows their caller numbers to a selection and
 * picks one group for a call. merge_trunk_page comes first: it rebuilds trunk_groups, where
 * callerNumbers holds what a group owns and callerNumbersActive the part now selected.
 * set_caller_numbers_active then rewrites only the active lists. The choosing methods copy the
 * winner into current_group, from which get_string answers. Weighted choices turn dialingPercent
 * into integers with group_weight and map a random draw onto them with weighted_pick.
 */
#include "service/protocol/dial_setting.h"

#include "platform/tick_count.h"
#include "service/foundation/Logging.h"
#include "service/foundation/ini_file.h"
#include "service/foundation/string_utils.h"
#include "service/foundation/json_text.h"

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>

namespace quorvex {

namespace {

const char* const kSeparator = ";";

// The keys normalize_groups guarantees, with their defaults. The "1" for dialingPercent gives a
// group without a stated share the weight 100, so it can still be drawn.
const std::pair<const char*, const char*> kGroupKeys[] = {
    {"id", ""},
    {"gateWayName", ""},
    {"trunkGroupName", ""},
    {"trunkAccessCode", ""},
    {"dialingPercent", "1"},
    {"callerNumbers", ""},
    {"trunkProviderID", ""},
    {"sipTrunkIP", ""},
    {"sipTrunkPort", "0"},
    {"callerNumbersActive", ""},
    {"calledphoneAreaCodeRegex", ""},
};

std::string text_of(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

// A missing or numeric id equals nothing, so merge_trunk_page neither drops such groups as
// duplicates nor unites their numbers.
bool same_string_id(const Json::Value& a, const Json::Value& b)
{
    return a["id"].isString() && b["id"].isString() && a["id"].asString() == b["id"].asString();
}

std::vector<std::string> sorted_numbers(const std::string& list)
{
    std::vector<std::string> numbers = split_string(list, kSeparator);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value) + "\n";
}

// A server-given area-code rule longer than this is not compiled.
constexpr size_t kMaxAreaRuleLength = 256;
// Weights beyond this are cut, so that a whole list of them still sums within 64 bits.
constexpr double kMaxWeight = 1e15;

uint64_t seeded_random()
{
    // Seeded on the first call only; being static, the generator carries its sequence on from call
    // to call.
    static std::mt19937_64 generator(
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    return generator();
}

bool has_text(const Json::Value& group, const char* key) { return !text_of(group[key]).empty(); }

// Throws std::regex_error for an overlong rule as well as for a malformed one, so
// do_area_code_match handles both in one catch. The whole code must match: "02" does not fit
// "021", "02.*" does.
bool rule_matches(const std::string& rule, const std::string& area_code)
{
    if (rule.size() > kMaxAreaRuleLength) throw std::regex_error(std::regex_constants::error_complexity);
    const std::regex pattern(rule, std::regex::ECMAScript);
    return std::regex_match(area_code, pattern);
}

}  // namespace

uint64_t (*dial_setting::random_source)() = seeded_random;

uint64_t group_weight(const Json::Value& group)
{
    const std::string text = text_of(group["dialingPercent"]);
    if (text.empty()) return 0;
    char* end = nullptr;
    const double percent = std::strtod(text.c_str(), &end);
    // Infinity, NaN and negative values must not reach the cast below, which is undefined for
    // values a uint64_t cannot hold.
    if (end == text.c_str() || !std::isfinite(percent) || percent <= 0) return 0;
    // Two decimals count and the rest is cut: "12.5" gives 1250, "0.004" gives 0.
    return static_cast<uint64_t>(std::min(percent * 100, kMaxWeight));
}

size_t weighted_pick(const std::vector<uint64_t>& weights, uint64_t roll)
{
    uint64_t total = 0;
    for (const uint64_t w : weights) total += w;
    if (total == 0) return weights.size();
    // With weights 100, 0 and 300 the sum is 400. A roll of 650 gives slot 250, which leaves 150
    // after the first weight, is unchanged by the second and falls within the third: index 2. A
    // weight of 0 is never picked, because slot is never below 0.
    uint64_t slot = roll % total;
    for (size_t i = 0; i < weights.size(); ++i) {
        if (slot < weights[i]) return i;
        slot -= weights[i];
    }
    return weights.size();
}

uint16_t port_from_text(const std::string& text)
{
    // The cast keeps the low 16 bits and does not clamp: "70000" gives 4464.
    return static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 10));
}

void dial_setting::reset()
{
    forbidden_numbers.clear();
    // Null, not an empty array: until the next merge do_area_code_match returns false and do_rand
    // chooses nothing.
    trunk_groups = Json::Value();
    corp_check_dialing = false;
}

void dial_setting::normalize_groups(Json::Value& groups)
{
    if (!groups.isArray()) return;
    for (Json::Value& group : groups) {
        if (!group.isObject()) continue;
        // Indexing adds a missing key as null, which is no string, so absent and mistyped values
        // take the same path: a numeric 50 for dialingPercent becomes "1".
        for (const auto& [key, fallback] : kGroupKeys)
            if (!group[key].isString()) group[key] = fallback;
    }
}

std::string dial_setting::join_number_list(const std::vector<std::string>& numbers)
{
    std::string joined;
    for (const std::string& number : numbers) {
        if (number.empty()) continue;
        if (!joined.empty()) joined += kSeparator;
        joined += number;
    }
    return joined;
}

std::string dial_setting::merge_number_lists(const Json::Value& a, const Json::Value& b, const std::string& separator)
{
    if (!a.isString() || !b.isString() || separator.empty()) return std::string();
    std::vector<std::string> first = split_string(a.asString(), separator);
    std::vector<std::string> second = split_string(b.asString(), separator);
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    std::vector<std::string> both;
    // set_union needs both lists sorted and writes a number found in both once: "200;100" and
    // "300;100" give "100;200;300".
    std::set_union(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(both));
    return join_number_list(both);
}

void dial_setting::save_trunks(const std::string& text)
{
    ini_file ini;
    ini.set_value("OutDialMode", "trunks", text);
}

void dial_setting::merge_trunk_page(const Json::Value& document, const std::string& fallback_caller_numbers)
{
    reset();
    const Json::Value none;
    const Json::Value& doc = document.isObject() ? document : none;
    const Json::Value& groups = doc.isObject() ? doc["trunkGroups"] : none;
    trunk_groups = Json::Value(Json::arrayValue);
    if (groups.isArray() && !groups.empty()) {
        for (const Json::Value& g : groups) {
            if (!g.isObject()) continue;
            // The first group with a given id is kept; a later one with that id matters only for
            // its caller numbers, which the next loop unites.
            const bool known = g["id"].isString() &&
                               std::any_of(trunk_groups.begin(), trunk_groups.end(),
                                           [&g](const Json::Value& t) { return same_string_id(t, g); });
            if (!known) trunk_groups.append(g);
        }
        for (Json::Value& t : trunk_groups) {
            if (!t.isMember("callerNumbers")) t["callerNumbers"] = "";
            for (const Json::Value& g : groups)
                if (g.isObject() && same_string_id(t, g))
                    t["callerNumbers"] = merge_number_lists(t["callerNumbers"], g["callerNumbers"], kSeparator);
            t["callerNumbersActive"] = t["callerNumbers"];
        }
    }

    // Built anew, so provider, address and port of an earlier document do not linger; each is set
    // only when this document holds it as a string.
    default_group = Json::Value(Json::objectValue);
    const std::string caller = doc.isObject() && doc["callerNo"].isString() ? doc["callerNo"].asString()
                                                                               : fallback_caller_numbers;
    default_group["callerNumbers"] = caller;
    default_group["callerNumbersActive"] = caller;
    for (const char* key : {"trunkProviderID", "sipTrunkIP", "sipTrunkPort"})
        if (doc.isObject() && doc[key].isString()) default_group[key] = doc[key];
    default_group["id"] = "0";
    default_group["gateWayName"] = "";
    default_group["trunkAccessCode"] = "";
    default_group["trunkGroupName"] = "";
    default_group["dialingPercent"] = "1";

    // The default group stands in when there are no others. It is appended as a copy, so
    // normalize_groups fills missing keys there and not in default_group itself.
    if (trunk_groups.empty()) trunk_groups.append(default_group);
    normalize_groups(trunk_groups);

    if (!doc.isObject()) return;
    if (doc["globalForbiddenNumber"].isString())
        for (const std::string& number : split_string(doc["globalForbiddenNumber"].asString(), kSeparator))
            if (!number.empty()) forbidden_numbers.insert(number);
    corp_check_dialing = text_of(doc["corpCheckDialing"]) == "1";
    // Unlike corp_check_dialing, which falls back to false, an earlier address stays when the
    // document gives none.
    if (doc["checkDialingUrl"].isString()) check_dialing_url = doc["checkDialingUrl"].asString();
}

Json::Value dial_setting::set_caller_numbers_active(bool save, bool& modified, const std::string& selection)
{
    modified = false;
    Json::Value chosen;
    // An unreadable selection counts as an empty one, which ends with all groups fully active.
    if (!parse_json(selection, chosen) || !chosen.isArray())
        chosen = Json::Value(Json::arrayValue);
    normalize_groups(chosen);

    bool none_active = true;
    for (Json::Value& t : trunk_groups) {
        const Json::Value* found = nullptr;
        // Groups are matched by name, not id, and the first entry with the name wins. An entry
        // naming an unknown group is ignored and does not set modified.
        for (const Json::Value& s : chosen)
            if (s.isObject() && text_of(s["trunkGroupName"]) == text_of(t["trunkGroupName"])) {
                found = &s;
                break;
            }
        if (found == nullptr) {
            t["callerNumbersActive"] = "";
            continue;
        }
        const std::vector<std::string> owned = sorted_numbers(text_of(t["callerNumbers"]));
        const std::vector<std::string> asked = sorted_numbers(text_of((*found)["callerNumbersActive"]));
        std::vector<std::string> both;
        std::set_intersection(owned.begin(), owned.end(), asked.begin(), asked.end(), std::back_inserter(both));
        const std::string active = join_number_list(both);
        // Owned "100;200" and asked "200;300" give active "200", which differs from the request,
        // so modified is set. Both sides are joined the same way, so order and stray separators do
        // not count as a difference.
        if (active != join_number_list(asked)) modified = true;
        t["callerNumbersActive"] = active;
        if (!active.empty()) none_active = false;
    }
    // A selection that leaves no active number anywhere is replaced by all owned numbers, so it
    // cannot shut every group out.
    if (none_active)
        for (Json::Value& t : trunk_groups) t["callerNumbersActive"] = t["callerNumbers"];
    if (save) save_trunks(compact(trunk_groups));
    return trunk_groups;
}

bool dial_setting::do_area_code_match(const std::string& area_code)
{
    if (!trunk_groups.isArray()) return false;
    const auto choose = [this](const Json::Value& group, const char* text) {
        current_group = group;
        LOG_INFO << text << text_of(group["id"]);
        return true;
    };
    const auto ruled = [](const Json::Value& g) {
        const std::string rule = text_of(g["calledphoneAreaCodeRegex"]);
        return !rule.empty() && rule != "*" && has_text(g, "callerNumbersActive");
    };
    // Exact rules get a pass of their own so that they win over patterns standing earlier: for
    // "021", a group with the rule "021" beats a preceding "02.*".
    for (const Json::Value& g : trunk_groups)
        if (ruled(g) && text_of(g["calledphoneAreaCodeRegex"]) == area_code)
            return choose(g, "dial_setting do_rand(), area code full match ,id=");
    for (const Json::Value& g : trunk_groups) {
        if (!ruled(g)) continue;
        try {
            if (rule_matches(text_of(g["calledphoneAreaCodeRegex"]), area_code))
                return choose(g, "dial_setting do_rand(), area code match ,id=");
        } catch (const std::exception&) {
            // A rule that cannot be used costs only its own group; the search goes on with the
            // next.
            LOG_INFO << "dial_setting do_rand(), area code match exception ,id=" << text_of(g["id"]);
        }
    }
    for (const Json::Value& g : trunk_groups)
        if (text_of(g["calledphoneAreaCodeRegex"]) == "*" && has_text(g, "callerNumbersActive"))
            return choose(g, "dial_setting do_rand(), area code match *,id=");
    LOG_INFO << "dial_setting do_area_code_match(),not match! abort!";
    return false;
}

bool dial_setting::do_rand()
{
    if (!trunk_groups.isArray() || trunk_groups.empty()) return true;
    std::vector<uint64_t> weights;
    // Groups without active numbers get weight 0 instead of being left out, so that the chosen
    // index still fits trunk_groups.
    for (const Json::Value& g : trunk_groups) weights.push_back(has_text(g, "callerNumbersActive") ? group_weight(g) : 0);
    size_t chosen = weighted_pick(weights, random_source());
    // Reached also when the groups with active numbers all weigh 0. The second draw ignores the
    // active lists, so it can choose a group that has none.
    if (chosen == weights.size()) {
        weights.clear();
        for (const Json::Value& g : trunk_groups) weights.push_back(group_weight(g));
        chosen = weighted_pick(weights, random_source());
    }
    if (chosen == weights.size()) {
        LOG_INFO << "dial_setting do_rand(), no trunk group has a weight";
        return true;
    }
    current_group = trunk_groups[static_cast<Json::ArrayIndex>(chosen)];
    LOG_INFO << "dial_setting do_rand(), result id=" << text_of(current_group["id"]);
    return true;
}

bool dial_setting::set_trunk_by_number(const std::string& caller_number)
{
    if (caller_number.empty()) return false;
    LOG_INFO << "dial_setting::set_trunk_by_number callerNum=" << caller_number;
    std::vector<uint64_t> weights;
    if (trunk_groups.isArray()) {
        for (const Json::Value& g : trunk_groups) {
            // Ownership is tested against callerNumbers, not the active list, so a number that was
            // deselected still finds its group.
            const std::vector<std::string> owned = split_string(text_of(g["callerNumbers"]), kSeparator);
            const bool owns = std::find(owned.begin(), owned.end(), caller_number) != owned.end();
            weights.push_back(owns ? group_weight(g) : 0);
        }
    }
    const size_t chosen = weighted_pick(weights, random_source());
    // An owner whose weight is 0 ends here too. The number is written into the copy, so
    // default_group keeps its own list.
    if (chosen == weights.size()) {
        LOG_INFO << "dial_setting::set_trunk_by_number 没找到适合的中继组";
        current_group = default_group;
        current_group["callerNumbers"] = caller_number;
        current_group["callerNumbersActive"] = caller_number;
        return false;
    }
    current_group = trunk_groups[static_cast<Json::ArrayIndex>(chosen)];
    LOG_INFO << "dial_setting::set_trunk_by_number 找到了适合的中继组(序号)：" << static_cast<unsigned int>(chosen);
    return true;
}

std::string dial_setting::get_string(const std::string& key) const
{
    return current_group.isObject() ? text_of(current_group[key]) : std::string();
}

std::string dial_setting::random_number(bool, const std::string& list)
{
    const std::vector<std::string> numbers = split_string(list, kSeparator);
    // A tick count of 7500 and three items give 7 % 3 = 1, the second item.
    return numbers[(platform::tick_count() / 1000) % numbers.size()];
}

}  // namespace quorvex
