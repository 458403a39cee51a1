// Any bytes as a registry file (the one setups share, which every later setup reads back): each folder
// noted in it is noted again byte for byte in a file of its own, and so is a file's record; and any
// bytes as a file's path and its holder read back as written.

#include "fuzz/check.h"
#include "installer/model/FolderNotes.h"
#include "installer/model/RegistryStore.h"
#include "installer/model/SystemOperations.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The registry files live in a folder of this process's, each under a name of its own: QSettings keeps
// what it read of a file by name.
const std::string& Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/fuzz_registry_fileXXXXXX";
        if (!::mkdtemp(name)) std::abort();
        return std::string(name);
    }();
    return folder;
}

std::string NewFile()
{
    static unsigned long count = 0;
    return Folder() + "/HKEY_LOCAL_MACHINE." + std::to_string(++count) + ".ini";
}

void Remove(const RegistryStore& store)
{
    ::unlink(store.File().c_str());
    ::unlink((store.File() + ".lock").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const RegistryStore read(NewFile());
    std::ofstream(read.File(), std::ios::binary) << bytes;
    const std::vector<std::string> folders = LeftFolders(read);
    for (size_t at = 0; at < folders.size() && at < 8; ++at) {
        if (folders[at].empty()) continue;  // no folder has an empty name
        RegistryStore again(NewFile());
        LeaveFolder(again, folders[at]);
        fuzz_check(LeftFolders(again) == std::vector<std::string>{folders[at]}, "a noted folder is noted again as it reads");
        Remove(again);
    }
    Remove(read);

    const size_t half = size / 2;
    const std::string path = bytes.substr(0, half);
    const std::string holder = bytes.substr(half);
    RegistryStore written(NewFile());
    if (!path.empty() && !holder.empty() && HoldFile(written, path, holder))
        fuzz_check(FileHolder(written, path) == holder, "a file's holder reads back as written");
    Remove(written);
    return 0;
}
