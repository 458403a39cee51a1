// Any bytes as the text of Config.ini. What the service would write back from the parsed text must
// read back as the same sections and keys, with no key line left outside a section.

#include "fuzz/check.h"
#include "service/foundation/ini_text.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string written = quorvex::format_ini(quorvex::parse_ini(text).sections);
    const quorvex::parsed_ini read_back = quorvex::parse_ini(written);
    fuzz_check(!read_back.lossy, "a written file has no key line outside a section");
    fuzz_check(quorvex::format_ini(read_back.sections) == written, "a written file reads back as written");
    return 0;
}
