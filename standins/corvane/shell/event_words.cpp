/*
 * Puts the contents of two kinds of service event into words: numbered notices with a text, and
 * JSON objects with a name and a param. Each public function picks a wording by kind or name and
 * leaves the text to small helpers that look up codes, split pairs or read the trunk list. Values
 * from the service mostly pass through shortened, which makes them readable and limits their
 * length. Input that does not have the expected form is shown quoted or named as unreadable, so
 * the event still gets a line.
 */
#include "standins/corvane/shell/event_words.h"

#include "service/foundation/json_text.h"
#include "standins/corvane/readable_text.h"

#include <iterator>

namespace corvane {
namespace {

// Longer texts are cut here, their length said: one event stays one readable line.
constexpr size_t kLongestText = 100;
// Trunks beyond this number are only counted, which keeps the line short.
constexpr size_t kTrunksNamed = 3;
constexpr const char* kTalkSeparator = "|$|";

struct code_words {
    const char* code;
    const char* words;
};

// Why the platform refused a call (kind 26), as the desktop shows it.
constexpr code_words kRefusals[] = {
    {"2", "dialling is forbidden at this time"},
    {"3", "the number is on the forbidden list"},
    {"4", "no balance left"},
    {"5", "the carrier forbids dialling at this time"},
    {"6", "over the dialling limit"},
    {"10", "the caller number is on the blacklist"},
};

// Which agent-id prompts the agent has (kind 46).
constexpr code_words kPrompts[] = {
    {"0", "none"}, {"1", "inbound and outbound"}, {"2", "outbound only"}, {"3", "inbound only"}};

// The channel switches of kind 50.
constexpr code_words kChannels[] = {
    {"allowTXTCall", "text talks"}, {"allowAudioCall", "audio calls"}, {"maxTXTDialogCount", "most text talks at once"}};

// Compares whole codes, so "1" does not match "10". nullptr means the table has no such code.
const char* words_of(const std::string& code, const code_words* table, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (code == table[i].code) return table[i].words;
    }
    return nullptr;
}

template <size_t N>
std::string words_or_code(const std::string& code, const code_words (&table)[N], const std::string& none)
{
    // Three outcomes, with the refusal table as an example: empty text gives the none wording, "4"
    // gives "no balance left", and "7", which has no row, gives "code 7".
    if (code.empty()) return none;
    const char* words = words_of(code, table, N);
    return words != nullptr ? words : "code " + code;
}

std::string shortened(const std::string& text)
{
    // The limit applies after keys and escapes are expanded, since that is what gets printed,
    // while the length named at the end is that of the text as received. A text of 250 plain
    // letters gives its first 100 and then "... (250 characters)".
    const std::string readable = readable_text(text);
    if (readable.size() <= kLongestText) return readable;
    return readable.substr(0, kLongestText) + "... (" + std::to_string(text.size()) + " characters)";
}

std::string or_none(const std::string& text) { return text.empty() ? "none" : shortened(text); }

// Takes both spellings of a set flag; anything else, empty text included, counts as no.
std::string yes_no(const std::string& flag) { return flag == "1" || flag == "true" ? "yes" : "no"; }

// "A|B" (or "A|$|B") as its two parts; false without the separator.
bool split(const std::string& text, const std::string& separator, std::string& first, std::string& second)
{
    // Only the first separator cuts, so "a|b|c" gives "a" and "b|c". Without one, first and second
    // are left untouched.
    const size_t at = text.find(separator);
    if (at == std::string::npos) return false;
    first = text.substr(0, at);
    second = text.substr(at + separator.size());
    return true;
}

// With "|", "department" and "agent", the text "Sales|" becomes "department Sales, agent none". A
// text without the separator is shown quoted as it is.
std::string pair_words(const std::string& text, const std::string& separator, const char* first_name,
                       const char* second_name)
{
    std::string first, second;
    if (!split(text, separator, first, second)) return '"' + shortened(text) + '"';
    return std::string(first_name) + " " + or_none(first) + ", " + second_name + " " + or_none(second);
}

// "allowTXTCall=false,allowAudioCall=true,maxTXTDialogCount=5": each switch in words.
std::string channel_words(const std::string& text)
{
    // The example above becomes "text talks no, audio calls yes, most text talks at once 5". Only
    // true and false turn into yes and no, so that a count such as 5 or 1 stays a number. An
    // unknown switch keeps its own name.
    std::string out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find(',', from);
        // The last item has no comma after it. Its end is then the text's size, and stepping one
        // past that ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string name, value;
        // An item without "=" is left out; if no item has one, the result is "none".
        if (split(text.substr(from, end - from), "=", name, value)) {
            const char* words = words_of(name, kChannels, std::size(kChannels));
            const bool flag = value == "true" || value == "false";
            out += (out.empty() ? "" : ", ") + std::string(words != nullptr ? words : name.c_str()) + " " +
                   (flag ? yes_no(value) : shortened(value));
        }
        from = end + 1;
    }
    return out.empty() ? "none" : out;
}

std::string skill_group_words(const std::string& text)
{
    std::string id, name;
    // The id comes first in the text but last in the words: "12|Sales" gives "Sales (12)". Without
    // a separator the whole text is shown.
    if (!split(text, "|", id, name)) return or_none(text);
    return or_none(name) + " (" + or_none(id) + ")";
}

std::string time_out_words(const std::string& text)
{
    std::string expiry, lead;
    if (!split(text, "|", expiry, lead)) return '"' + shortened(text) + '"';
    // Both parts are shown as received, without a check that they are numbers: "60|10" gives "no
    // answer after 60 s, a notice 10 s before".
    return "no answer after " + shortened(expiry) + " s, a notice " + shortened(lead) + " s before";
}

// The trunk list of "UpdateTrunksFromService": how many, and the caller number each has in use.
std::string trunk_words(const std::string& param)
{
    // This word stands in place of the list and is not JSON, so it must be tested before the
    // parse, which would report it as unreadable.
    if (param == "TooBigData") return "the trunk list is too big to pass on";
    Json::Value list;
    if (!quorvex::parse_json(param, list) || !list.isObject() || !list["trunks"].isArray()) {
        return "trunks: unreadable (" + std::to_string(param.size()) + " characters)";
    }
    const Json::Value& trunks = list["trunks"];
    std::string out = std::to_string(trunks.size()) + (trunks.size() == 1 ? " trunk" : " trunks");
    const char* separator = ": ";
    // The separator changes after the first trunk. Five trunks give "5 trunks: A calls from 1, B
    // calls from 2, C calls from 3 and 2 more", followed by the modified flag.
    for (Json::ArrayIndex i = 0; i < trunks.size() && i < kTrunksNamed; ++i, separator = ", ") {
        const Json::Value& t = trunks[i];
        // Looking up a member is only valid on an object, so any other entry yields empty texts
        // and reads "trunk none calls from none".
        const std::string name = t.isObject() ? t.get("trunkGroupName", "").asString() : "";
        const std::string id = t.isObject() ? t.get("id", "").asString() : "";
        const std::string active = t.isObject() ? t.get("callerNumbersActive", "").asString() : "";
        out += separator + (name.empty() ? "trunk " + or_none(id) : shortened(name)) + " calls from " + or_none(active);
    }
    if (trunks.size() > kTrunksNamed) out += " and " + std::to_string(trunks.size() - kTrunksNamed) + " more";
    // asString turns a JSON true into "true" and a number 1 into "1", and yes_no accepts both. A
    // missing flag reads as no.
    return out + "; changed by the service: " + yes_no(list.get("modified", "").asString());
}

}  // namespace

// The kind number always leads the words, so a notice can be traced to its number even when the
// wording ignores the text, as for 12, 27, 30 and 52. Kinds without a case show their text quoted.
std::string notice_words(int16_t kind, const std::string& text)
{
    const std::string prefix = std::to_string(kind) + " ";
    switch (kind) {
    case 0: return prefix + "account checked: " + shortened(text);
    case 1: return prefix + "department: " + or_none(text);
    case 4: return prefix + "login failed: " + or_none(text);
    case 5: return prefix + "the call's skill group: " + skill_group_words(text);
    case 12: return prefix + "the network environment changed";
    case 13: return prefix + "second domain: " + or_none(text);
    case 21: return prefix + "the group call is queueing: " + shortened(text);
    case 26: return prefix + "call refused: " + words_or_code(text, kRefusals, "no reason given");
    case 27: return prefix + "toll reminder: two hours since the login";
    case 30: return prefix + "the service quits";
    case 32: return prefix + "call tip: " + or_none(text);
    case 41: return prefix + "phone numbers hidden: " + yes_no(text);
    case 42: return prefix + "extra functions: " + or_none(text);
    case 43: return prefix + "display names: " + pair_words(text, "|", "department", "agent");
    case 46: return prefix + "agent-id prompts: " + words_or_code(text, kPrompts, "none");
    case 50: return prefix + "channels: " + channel_words(text);
    case 51: return prefix + "text talk ended: " + pair_words(text, kTalkSeparator, "call", "caller");
    case 52: return prefix + "the platform asks for a new login once the agent waits";
    case 53: return prefix + "text-talk time-outs: " + time_out_words(text);
    case 54: return prefix + "the platform asks the desktop to call " + or_none(text);
    case 106: return prefix + "platform notice: " + or_none(text);
    default: return prefix + '"' + shortened(text) + '"';
    }
}

std::string receive_info_words(const std::string& json_text)
{
    Json::Value info;
    // The type of name is checked before it is read; anything but an object with a text name is
    // shown as received, shortened and in quotes.
    if (!quorvex::parse_json(json_text, info) || !info.isObject() || !info["name"].isString()) {
        return '"' + shortened(json_text) + '"';
    }
    const std::string name = info["name"].asString();
    // param may be a text or any other JSON value; the latter is written back as compact JSON, so
    // the code below deals with one string in both cases. That also lets trunk_words parse a list
    // sent either as JSON inside a text or as a plain object.
    const std::string param = info["param"].isString() ? info["param"].asString() : quorvex::compact_json_text(info["param"]);
    if (name == "UpdateTrunksFromService") return "trunks from the service: " + trunk_words(param);
    // The token opens the speech-script command server: it is not shown.
    if (name == "VoicePatterToken") return "the speech-script token for the business pages (not shown)";
    if (name == "ATTEngineOnResult") return "speech-to-text result: " + shortened(param);
    // Names without a wording of their own print their param, so one whose param must stay hidden
    // needs its own case above this line.
    return shortened(name) + ": " + shortened(param);
}

}  // namespace corvane
