// Any bytes as a downloaded cabinet. Reading either refuses it or gives entries whose paths stay
// below the folder they are unpacked into.

#include "desktop/foundation/cabinet_reader.h"
#include "fuzz/check.h"
#include "service/foundation/Logging.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool stays_below(const std::string& path)
{
    if (path.empty() || path[0] == '/') return false;
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');) {
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos) return false;
    }
    return true;
}

void quiet(const char*, int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quorvex::Logger::setOutput(&quiet);
    std::vector<tambra::cabinet_entry> entries;
    if (!tambra::read_cabinet(data, size, entries)) {
        fuzz_check(entries.empty(), "a refused cabinet gives no entries");
        return 0;
    }
    for (const tambra::cabinet_entry& entry : entries) fuzz_check(stays_below(entry.path), "entries stay below the folder");
    return 0;
}
