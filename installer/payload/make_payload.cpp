// Packs the payload "data.idt": the install script and every file below the given folders, with their
// Unix modes, then signs the archive into "data.idt.sig".
//   make_payload <data.idt> <signing key PEM> <install.xml> <entry name>=<file or folder>...

#include "installer/model/PayloadSignature.h"
#include "platform/files.h"

#include <minizip/zip.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// In a ZIP entry the high byte of this field names the system that wrote it, 3 for Unix, and the
// low byte the format version, 20 for 2.0: 3 * 256 + 20 = 788. Without the 3 a reader need not
// take the stored attributes as a Unix mode.
constexpr unsigned kUnixMadeBy = (3u << 8) | 20;

// Reads the whole file into memory and writes it as one entry; the first step that fails ends the
// chain with false. The mode comes from stat, so a symbolic link is packed with its target's
// content and mode.
bool AddFile(zipFile zip, const std::string& name, const std::string& path)
{
    std::string bytes;
    struct stat st {};
    if (platform::read_file(path, bytes) != 0 || ::stat(path.c_str(), &st) != 0) return false;
    zip_fileinfo info{};
    // The Unix mode belongs in the upper 16 bits: an executable with mode 0100755 (0x81ED) is
    // stored as 0x81ED0000.
    info.external_fa = static_cast<uLong>(st.st_mode) << 16;
    return zipOpenNewFileInZip4(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                kUnixMadeBy, 0) == ZIP_OK &&
           zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
           zipCloseFileInZip(zip) == ZIP_OK;
}

// A plain file takes name itself, a folder puts name in front of each path below it: bin=/src/bin
// with /src/bin/a/b.so gives "bin/a/b.so". A path that does not exist is no folder and fails in
// AddFile.
bool AddTree(zipFile zip, const std::string& name, const std::string& path)
{
    if (!fs::is_directory(path)) return AddFile(zip, name, path);
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
        // Folders get no entry of their own, so an empty one leaves no trace in the archive.
        if (!entry.is_regular_file()) continue;
        const std::string below = fs::relative(entry.path(), path).string();
        if (!AddFile(zip, name + "/" + below, entry.path().string())) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_payload <data.idt> <signing key PEM> <install.xml> <name>=<path>...\n");
        return 2;
    }
    const std::string out = argv[1];
    std::string pem;
    if (platform::read_file(argv[2], pem) != 0) {
        std::fprintf(stderr, "make_payload: cannot read the key %s\n", argv[2]);
        return 1;
    }
    zipFile zip = zipOpen(out.c_str(), APPEND_STATUS_CREATE);
    bool ok = zip && AddFile(zip, "install.xml", argv[3]);
    for (int i = 4; ok && i < argc; ++i) {
        const std::string pair = argv[i];
        // Only the first "=" separates the two, so the path may contain further ones.
        const size_t equals = pair.find('=');
        ok = equals != std::string::npos && AddTree(zip, pair.substr(0, equals), pair.substr(equals + 1));
        if (!ok) std::fprintf(stderr, "make_payload: cannot pack %s\n", argv[i]);
    }
    // The close writes the archive's directory, so it has to come before the bytes are read for
    // signing. It stands first in the condition so that it runs after a failed entry too.
    if (zip) ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    std::string bytes;
    // Any earlier failure gives an empty signature here, so the one check below covers packing,
    // reading back and signing.
    const std::string signature = ok && platform::read_file(out, bytes) == 0 ? SignPayload(bytes, pem) : std::string();
    if (signature.empty() || !platform::replace_file(out + ".sig", signature, 0644)) {
        std::fprintf(stderr, "make_payload: cannot write or sign %s\n", out.c_str());
        return 1;
    }
    return 0;
}
