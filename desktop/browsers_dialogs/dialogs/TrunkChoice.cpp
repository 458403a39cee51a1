/*
 * Reads the service's trunk JSON into the numbers to offer, and writes the agent's choice back
 * into a copy of it. Both ways go through read, which refuses the too-big marker and anything
 * without a trunk array. Number lists are ";" separated texts inside each trunk; they are split
 * and trimmed for comparing. TrunkChoiceJson parses the received text again, so the caller has to
 * keep that text.
 */
#include "desktop/browsers_dialogs/dialogs/TrunkChoice.h"

#include "desktop/browsers_dialogs/dialogs/FreeAgentList.h"
#include "service/foundation/Spliter.h"
#include "service/foundation/json_text.h"

#include <algorithm>

namespace call_dialogs {

namespace {

constexpr const char* kTrunks = "trunks";
constexpr const char* kNumbers = "callerNumbers";
constexpr const char* kActive = "callerNumbersActive";
constexpr const char* kModified = "modified";

bool read(const std::string& text, Json::Value& root)
{
    // The order matters: root[kTrunks] may only be asked of an object, so isObject comes first.
    return text != kTooBigData && quorvex::parse_json(text, root) && root.isObject() && root[kTrunks].isArray();
}

std::string member_text(const Json::Value& trunk, const char* name)
{
    // A trunk that is not an object has no members to look up; it counts as having no numbers.
    if (!trunk.isObject()) return std::string();
    const Json::Value& v = trunk[name];
    return v.isString() ? v.asString() : std::string();
}

// The non-empty numbers of a ";" list, trimmed.
std::vector<std::string> numbers(const std::string& list)
{
    std::vector<std::string> out;
    for (const CSpliter& part : CSpliter(list, ";", "", "").children) {
        const std::string number = Trim(part.value);
        if (!number.empty()) out.push_back(number);
    }
    return out;
}

void add_once(std::vector<std::string>& list, const std::string& item)
{
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

TrunkOffer ReadTrunks(const std::string& text)
{
    TrunkOffer offer;
    Json::Value root;
    if (!read(text, root)) return offer;
    offer.usable = true;
    for (const Json::Value& trunk : root[kTrunks]) {
        for (const std::string& n : numbers(member_text(trunk, kNumbers))) add_once(offer.numbers, n);
    }
    // A second pass, because a number active in one trunk may be owned by a later one. Active
    // numbers that no trunk owns are not offered.
    for (const Json::Value& trunk : root[kTrunks]) {
        for (const std::string& n : numbers(member_text(trunk, kActive))) {
            if (std::find(offer.numbers.begin(), offer.numbers.end(), n) != offer.numbers.end()) add_once(offer.active, n);
        }
    }
    offer.modified = root[kModified].isString() && root[kModified].asString() == "1";
    return offer;
}

std::optional<std::string> TrunkChoiceJson(const std::string& text, const std::vector<std::string>& chosen, bool save)
{
    Json::Value root;
    if (!read(text, root)) return std::nullopt;
    Json::Value out(Json::objectValue);
    out["save"] = save ? "1" : "0";
    out[kModified] = "0";
    out[kTrunks] = Json::Value(Json::arrayValue);
    // Each trunk is copied, so members this code does not know travel back unchanged. An entry
    // that is not an object is passed on as it came.
    for (Json::Value trunk : root[kTrunks]) {
        if (trunk.isObject()) {
            const std::string own_list = member_text(trunk, kNumbers);
            std::string active;
            if (chosen.empty()) {
                // The list is taken over as text, with its spacing and empty parts.
                active = own_list;
            } else {
                // A chosen number is active in a trunk that owns exactly that number.
                const std::vector<std::string> own = numbers(own_list);
                for (const std::string& n : chosen) {
                    if (std::find(own.begin(), own.end(), n) == own.end()) continue;
                    // The order follows the choice, not the trunk. A trunk owning "100;200" with
                    // 200 and 300 chosen gets "200"; one owning none of them gets an empty text.
                    active += (active.empty() ? "" : ";") + n;
                }
            }
            trunk[kActive] = active;
        }
        out[kTrunks].append(trunk);
    }
    Json::StreamWriterBuilder writer;
    // Empty indentation makes the writer put the whole JSON on one line.
    writer["indentation"] = "";
    return Json::writeString(writer, out);
}

}  // namespace call_dialogs
