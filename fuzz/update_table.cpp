// Any bytes as the file table of a downloaded update package. Reading either refuses them, leaving
// the package as it was, or gives entries whose names are plain file names within the table's bytes.

#include "desktop/browsers_dialogs/update/CUpdatePack.h"
#include "desktop/browsers_dialogs/update/update_names.h"
#include "fuzz/check.h"
#include "service/foundation/Logging.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
void quiet(const char*, int) {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quorvex::Logger::setOutput(&quiet);
    const std::string table(reinterpret_cast<const char*>(data), size);
    CUpdatePack pack;
    if (!pack.ReadTable(table)) {
        fuzz_check(pack.Files().empty() && pack.TotalLength() == CUpdatePack::kEmptyLength,
                   "a refused table leaves the package empty");
        return 0;
    }
    fuzz_check(static_cast<size_t>(pack.TotalLength()) == size, "the total length is the table's");
    size_t bytes = 0;
    for (const auto& [name, file] : pack.Files()) {
        fuzz_check(name == file.name && update_names::IsPlainFileName(name), "entries have plain file names");
        fuzz_check(name.size() <= static_cast<size_t>(CUpdatePack::kMaxName), "names fit their buffer");
        bytes += name.size() + file.content.size();
    }
    fuzz_check(bytes <= size, "entries hold no more than the table's bytes");
    return 0;
}
