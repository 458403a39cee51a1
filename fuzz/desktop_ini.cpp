// Any bytes as an INI text for the desktop's INI engine. Writing what was read and reading it again
// must give the same text: nothing written can change meaning on the next read.

#include "desktop/foundation/IniFile.h"
#include "fuzz/check.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CIniFile first;
    first.ReadText(std::string(reinterpret_cast<const char*>(data), size));
    const std::string written = first.Render();
    CIniFile second;
    second.ReadText(written);
    fuzz_check(second.BadLines().empty(), "a written text has no unreadable line");
    fuzz_check(second.Render() == written, "a written text reads back as written");
    return 0;
}
