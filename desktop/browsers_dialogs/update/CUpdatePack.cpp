/*
 * Turns a downloaded package's bytes into a map of named files and writes that map out to a
 * folder. Load picks the cabinet entry named after the package and passes its data to ReadTable,
 * which walks it with a bounds-checked cursor and replaces the object's state only when the whole
 * table has proved well formed. WriteFiles works from that state alone, so without a successful
 * load before it, it writes just an ini that counts no files.
 */
#include "desktop/browsers_dialogs/update/CUpdatePack.h"

#include "desktop/browsers_dialogs/update/update_names.h"
#include "desktop/foundation/cabinet_reader.h"
#include "service/foundation/Logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

constexpr const char* kCabSuffix = ".cab";
constexpr mode_t kFileMode = 0644;

// Reads little-endian fields from a table, never past its end.
class table_reader {
public:
    explicit table_reader(const std::string& bytes) : bytes_(bytes) {}

    size_t left() const { return bytes_.size() - at_; }

    bool int32(int32_t& value)
    {
        if (left() < 4) return false;
        uint32_t v = 0;
        // Goes from the highest byte down: 2C 01 00 00 becomes 0x0000012C, which is 300. The
        // shifts are done unsigned; the sign appears only in the cast below.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes_[at_ + static_cast<size_t>(i)]);
        at_ += 4;
        value = static_cast<int32_t>(v);
        return true;
    }

    // Exactly count bytes; false when fewer are left.
    bool bytes(int32_t count, std::string& out)
    {
        if (count < 0 || static_cast<size_t>(count) > left()) return false;
        out.assign(bytes_, at_, static_cast<size_t>(count));
        at_ += static_cast<size_t>(count);
        return true;
    }

private:
    // Only a reference, so the table must outlive the reader.
    const std::string& bytes_;
    size_t at_ = 0;
};

bool ends_with_cab(const std::string& path)
{
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == kCabSuffix;
}

bool write_file_at(int folder, const std::string& name, const std::string& content)
{
    // O_NOFOLLOW makes the open fail when the name already exists as a symbolic link, so the write
    // is not led elsewhere by one.
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // close stands first so that the descriptor is released after a failed write too. Empty
    // content skips the loop and gives an empty file.
    return ::close(fd) == 0 && done == content.size();
}

}  // namespace

bool CUpdatePack::Load(const std::string& packagePath, const std::string& packageBytes)
{
    const size_t slash = packagePath.rfind('/');
    if (slash == std::string::npos || !ends_with_cab(packagePath)) return false;
    // For /tmp/a/setup.cab the size is 16 and the last slash is at 6, so 16 - 4 - 7 = 5 characters
    // are kept: setup.
    const std::string inner = packagePath.substr(slash + 1, packagePath.size() - 4 - (slash + 1));
    std::vector<tambra::cabinet_entry> entries;
    if (!tambra::read_cabinet(packageBytes.data(), packageBytes.size(), entries)) return false;
    const auto table = std::find_if(entries.begin(), entries.end(),
                                    [&inner](const tambra::cabinet_entry& e) { return e.path == inner; });
    return table != entries.end() && ReadTable(table->data);
}

bool CUpdatePack::ReadTable(const std::string& table)
{
    table_reader in(table);
    int32_t total = 0, count = 0;
    // The first field must be the table's own length: anything else is refused before reading on.
    if (!in.int32(total) || total < 0 || static_cast<size_t>(total) != table.size()) return false;
    if (!in.int32(count) || count < 0) return false;
    std::map<std::string, CFilePack> files;
    for (int32_t i = 0; i < count; ++i) {
        CFilePack file;
        int32_t length = 0, size = 0;
        // A negative length passes the kMaxName test but is refused by bytes().
        if (!in.int32(length) || length > kMaxName || !in.bytes(length, file.name)) return false;
        if (!update_names::IsPlainFileName(file.name)) {
            LOG_WARN << "update package: entry " << i + 1 << " has no plain file name";
            return false;
        }
        if (!in.int32(file.pathCode) || !in.int32(size) || !in.bytes(size, file.content)) return false;
        files[file.name] = std::move(file);
    }
    // One entry a.txt with 3 bytes of content takes 4 + 5 + 4 + 4 + 3 = 20 bytes, so with the two
    // leading fields the total is 28 and nothing is left here.
    if (in.left() != 0) return false;  // more bytes than the entries account for
    totalLength_ = total;
    files_ = std::move(files);
    return true;
}

bool CUpdatePack::WriteFiles(const std::string& folder, std::string& iniPath) const
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    std::string ini = "[Update]\r\nFileCount=" + std::to_string(files_.size()) + "\r\n";
    int number = 0;
    bool written = true;
    for (const auto& [name, file] : files_) {
        if (!write_file_at(dir, name, file.content)) {
            LOG_WARN << "update package: cannot write " << name << " into " << folder;
            written = false;
            // Leaves the loop instead of returning, so that the folder's descriptor is still
            // closed. Files already written stay in place.
            break;
        }
        ini += "\r\n[UpdateFile" + std::to_string(++number) + "]\r\nName=" + name +
               "\r\nPath=" + std::to_string(file.pathCode) + "\r\n";
    }
    // The ini goes last, and only after every file was written.
    written = written && write_file_at(dir, kIniName, ini);
    ::close(dir);
    if (written) iniPath = folder + "/" + kIniName;
    return written;
}
