// Any bytes as the installer's payload. The reader either refuses an entry or gives exactly the bytes
// its central header promises: the declared size and CRC, never fewer bytes taken as a whole entry.

#include "fuzz/check.h"
#include "installer/model/CUnzipFile.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Reads the current entry whole; false when the reader refuses it.
bool ReadCurrentEntry(CUnzipFile& zip, std::string& data)
{
    try {
        zip.OpenCurrentFile();
        char block[CUnzipFile::kWriteBlock];
        for (size_t got; (got = zip.ReadCurrentFile(block, sizeof block)) > 0;) data.append(block, got);
        zip.CloseCurrentFile();
        return true;
    } catch (const CZipException&) {
        return false;
    }
}

void CheckWhole(const std::string& entry, const ZipEntryInfo& info)
{
    fuzz_check(entry.size() == info.uncompressedSize, "an entry read whole has its declared size");
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(entry.data()), static_cast<uInt>(entry.size()));
    fuzz_check(crc == info.crc, "an entry read whole has its declared CRC");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CUnzipFile zip;
    try {
        zip.OpenBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
    } catch (const CZipException&) {
        return 0;
    }
    if (zip.EntryCount() == 0) return 0;
    std::vector<std::string> names;
    try {
        do {
            ZipEntryInfo info;
            char name[CUnzipFile::kMaxNameLength + 1];
            char extra[16];
            zip.GetCurrentFileInfo(&info, name, sizeof name, extra, sizeof extra);
            names.push_back(zip.CurrentName());
            fuzz_check(names.back().size() == info.nameLength, "the whole name has its declared length");
            std::string entry;
            if (ReadCurrentEntry(zip, entry)) CheckWhole(entry, info);
        } while (zip.GoToNextFile());
    } catch (const CZipException&) {
    }
    // As the install takes entries: by name.
    for (const std::string& name : names) {
        if (name.size() > CUnzipFile::kMaxNameLength) continue;
        try {
            std::string entry;
            fuzz_check(zip.ExtractToText(name, entry), "an entry is found by its own name");
            ZipEntryInfo info;
            zip.GetCurrentFileInfo(&info);
            CheckWhole(entry, info);
        } catch (const CZipException&) {
        }
    }
    return 0;
}
