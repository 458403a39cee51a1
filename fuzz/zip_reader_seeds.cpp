// Seeds of the payload reader: archives packed as the payload is (deflated entries with Unix modes),
// around the install script the project ships, and the small forms at the format's edges.

#include <minizip/zip.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ZIP's "version made by": the high byte 3 names Unix as the host, so readers take the entry's
// mode from its attributes, and the low byte 20 means format version 2.0.
constexpr unsigned kUnixMadeBy = (3u << 8) | 20;

struct seed_entry {
    std::string name;
    std::string data;
    // Z_DEFLATED, or 0 to store the bytes as they are.
    int method;
    unsigned mode;
};

// A file that cannot be opened gives an empty string, not an error.
std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The archive's bytes; empty when minizip cannot write it.
std::string packed(const fs::path& file, const std::vector<seed_entry>& entries, const char* comment = nullptr)
{
    zipFile zip = zipOpen(file.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return {};
    bool ok = true;
    for (const seed_entry& e : entries) {
        zip_fileinfo info{};
        // Unix modes sit in the upper 16 bits: 0100644 is 0x81a4, which gives 0x81a40000.
        info.external_fa = static_cast<uLong>(e.mode) << 16;
        // After one failure the && skips the remaining entries. Negative window bits give raw
        // deflate without a zlib header, as ZIP requires.
        ok = ok &&
             zipOpenNewFileInZip4(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method,
                                  e.method ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                  Z_DEFAULT_STRATEGY, nullptr, 0, kUnixMadeBy, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands before ok so that it runs even after a failure; it also writes the central
    // directory, so the file is read only afterwards.
    ok = zipClose(zip, comment) == ZIP_OK && ok;
    return ok ? read_all(file) : std::string();
}

}  // namespace

std::vector<std::string> zip_reader_seeds()
{
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("fuzz_seeds_zip_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "data.idt";
    const std::string script = read_all(fs::path(ORVANTEL_SOURCE_DIR) / "installer/payload/install.xml");
    // Each call overwrites the same file, which works because packed returns the bytes in memory
    // and a braced list is evaluated in order.
    std::vector<std::string> seeds = {
        packed(file, {{"install.xml", script, Z_DEFLATED, 0100644},
                      {"uninst", "#!/bin/sh\n", Z_DEFLATED, 0100755},
                      {"programs/resource.xml", "<resource/>", 0, 0100644}}),
        packed(file, {{"a.txt", std::string(2048, 'q'), 0, 0}, {"Bin/Data.bin", "1", Z_DEFLATED, 0}}, "comment"),
        packed(file, {}),
    };
    fs::remove_all(folder);
    return seeds;
}
