// Any bytes as the text of Config.ini. A save edits the text in place: with no changes it reads back
// as it read before, and a changed key reads back with its new value.

#include "fuzz/check.h"
#include "service/foundation/ini_text.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool same(const quorvex::ini_sections& a, const quorvex::ini_sections& b)
{
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (x->first != y->first || x->second.keys != y->second.keys) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const quorvex::parsed_ini before = quorvex::parse_ini(text);
    fuzz_check(same(quorvex::parse_ini(quorvex::edit_ini(text, {})).sections, before.sections),
               "a save without changes reads back as before");

    const quorvex::ini_changes change = {{"OutDialMode", {{"trunks", "[{\"id\":\"1\"}]"}}}};
    const quorvex::ini_sections after = quorvex::parse_ini(quorvex::edit_ini(text, change)).sections;
    const auto section = after.find("OutDialMode");
    fuzz_check(section != after.end() && section->second.keys.count("trunks") == 1 &&
                   section->second.keys.at("trunks") == "[{\"id\":\"1\"}]",
               "a changed key reads back with its value");
    return 0;
}
