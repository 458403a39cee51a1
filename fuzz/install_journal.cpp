// Any bytes as an install journal ("uninst.al", or the running install's journal a later run reads
// after a crash). A journal that loads writes out and reads back to the same actions.

#include "fuzz/check.h"
#include "installer/model/InstallJournal.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallJournal first;
    std::string error;
    if (!first.Deserialize(std::string(reinterpret_cast<const char*>(data), size), error)) {
        fuzz_check(!error.empty(), "a refused journal says why");
        return 0;
    }
    const std::string written = first.Serialize();
    InstallJournal second;
    fuzz_check(second.Deserialize(written, error), "a written journal loads");
    fuzz_check(second.Actions().size() == first.Actions().size(), "a written journal keeps every action");
    fuzz_check(second.Serialize() == written, "a written journal reads back as written");
    return 0;
}
