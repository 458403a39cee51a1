#include "service/protocol/dial_setting.h"

#include "service/foundation/ini_file.h"
#include "service/foundation/string_utils.h"

#include <json/json.h>

#include <algorithm>
#include <iterator>
#include <sstream>

namespace quorvex {

namespace {

const char* const kSeparator = ";";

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

}  // namespace

void dial_setting::reset()
{
    forbidden_numbers.clear();
    trunk_groups = Json::Value();
    corp_check_dialing = false;
}

void dial_setting::normalize_groups(Json::Value& groups)
{
    if (!groups.isArray()) return;
    for (Json::Value& group : groups) {
        if (!group.isObject()) continue;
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

    if (trunk_groups.empty()) trunk_groups.append(default_group);
    normalize_groups(trunk_groups);

    if (!doc.isObject()) return;
    if (doc["globalForbiddenNumber"].isString())
        for (const std::string& number : split_string(doc["globalForbiddenNumber"].asString(), kSeparator))
            if (!number.empty()) forbidden_numbers.insert(number);
    corp_check_dialing = text_of(doc["corpCheckDialing"]) == "1";
    if (doc["checkDialingUrl"].isString()) check_dialing_url = doc["checkDialingUrl"].asString();
}

Json::Value dial_setting::set_caller_numbers_active(bool save, bool& modified, const std::string& selection)
{
    modified = false;
    Json::Value chosen;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(selection.data(), selection.data() + selection.size(), &chosen, nullptr) || !chosen.isArray())
        chosen = Json::Value(Json::arrayValue);
    normalize_groups(chosen);

    bool none_active = true;
    for (Json::Value& t : trunk_groups) {
        const Json::Value* found = nullptr;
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
        if (active != join_number_list(asked)) modified = true;
        t["callerNumbersActive"] = active;
        if (!active.empty()) none_active = false;
    }
    if (none_active)
        for (Json::Value& t : trunk_groups) t["callerNumbersActive"] = t["callerNumbers"];
    if (save) save_trunks(compact(trunk_groups));
    return trunk_groups;
}

}  // namespace quorvex
