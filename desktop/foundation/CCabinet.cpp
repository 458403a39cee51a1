/*
 * Packs files into an MSZIP cabinet through libgcab and GIO, and unpacks cabinets with plain
 * descriptor calls. Packing is a sequence over shared state: CreateCab sets up cabinet_, folder_
 * and path_, AddFile fills the folder, and FlushCab writes to path_ and releases the objects
 * through discard. Unpacking uses none of that state: ExtractCab reads the cabinet into memory,
 * has read_cabinet turn it into entries and hands them to write_entry, which walks down from the
 * root descriptor one folder at a time.
 */
#include "desktop/foundation/CCabinet.h"

#include "desktop/foundation/cabinet_reader.h"
#include "service/foundation/Logging.h"
#include "platform/file_streams.h"

#include <fcntl.h>
#include <libgcab.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace tambra {

namespace {

constexpr const char* kCabSuffix = ".cab";
constexpr mode_t kFileMode = 0600;       // readable and writable by its owner
constexpr mode_t kReadOnlyMode = 0400;
constexpr mode_t kFolderMode = 0700;

// unique_ptr calls its deleter just for a non-null pointer, so no null check is needed here.
struct g_unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using g_ptr = std::unique_ptr<T, g_unref>;

std::string file_name_part(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_part(const std::string& path)
{
    // The slash is kept so that "/a.cab" gives "/" and not an empty string; a bare "a.cab" gives
    // ".".
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// A descriptor that closes itself.
class fd_holder {
public:
    explicit fd_holder(int fd = -1) : fd_(fd) {}
    ~fd_holder()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    fd_holder(const fd_holder&) = delete;
    fd_holder& operator=(const fd_holder&) = delete;
    fd_holder(fd_holder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    fd_holder& operator=(fd_holder&& other) noexcept
    {
        // After the swap the old descriptor sits in other and is closed with it. In write_entry
        // that is the parent folder, closed once its subfolder has been opened.
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The folder below dir named by part, made when missing; never through a link.
fd_holder open_subfolder(int dir, const std::string& part)
{
    mkdirat(dir, part.c_str(), kFolderMode);  // an existing one is fine: the open below decides
    return fd_holder(openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Creates the entry's file below root: each folder is opened without following links, an existing
// plain file of ours is replaced, anything else at that name is left alone.
bool write_entry(int root, const cabinet_entry& entry)
{
    std::istringstream parts(entry.path);
    std::vector<std::string> names;
    for (std::string part; std::getline(parts, part, '/');) names.push_back(part);
    // A duplicate, because dir closes what it holds, while root belongs to ExtractCab and serves
    // the following entries too.
    fd_holder dir(fcntl(root, F_DUPFD_CLOEXEC, 0));
    // For "a/b/c.txt" this opens a, then b inside it, and leaves c.txt to the code below. A folder
    // that cannot be opened leaves -1 in dir, which ends the loop.
    for (size_t i = 0; i + 1 < names.size() && dir.get() >= 0; ++i) dir = open_subfolder(dir.get(), names[i]);
    if (dir.get() < 0) return false;

    const std::string& name = names.back();
    struct stat existing {};
    // Examines the name itself, so a link fails the S_ISREG test whatever it points to. The old
    // file is unlinked and not truncated, so another hard link to it keeps its content.
    if (fstatat(dir.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(existing.st_mode) || existing.st_uid != geteuid()) return false;
        if (unlinkat(dir.get(), name.c_str(), 0) != 0) return false;
    }
    // O_EXCL makes this fail if something has taken the name since the check above.
    const fd_holder out(openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (out.get() < 0) return false;
    // write may take fewer bytes than offered, so the loop goes on from done. An entry without
    // data skips it and leaves an empty file.
    for (size_t done = 0; done < entry.data.size();) {
        const ssize_t n = ::write(out.get(), entry.data.data() + done, entry.data.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    // Set after the last write, which would otherwise move the modification time to now.
    const timespec times[2] = {{entry.modified, 0}, {entry.modified, 0}};
    futimens(out.get(), times);
    if (entry.attributes & GCAB_FILE_ATTRIBUTE_RDONLY) fchmod(out.get(), kReadOnlyMode);
    return true;
}

}  // namespace

CCabinet::~CCabinet() { discard(); }

// May be called repeatedly. A null cabinet_ marks that nothing is being built, and AddFile and
// FlushCab refuse to work in that state.
void CCabinet::discard()
{
    if (folder_) g_object_unref(folder_);
    if (cabinet_) g_object_unref(cabinet_);
    folder_ = nullptr;
    cabinet_ = nullptr;
}

bool CCabinet::CreateCab(const char* cab_path)
{
    if (cab_path == nullptr || *cab_path == '\0') return false;
    // A cabinet still being built is dropped unwritten.
    discard();
    path_ = cab_path;
    cabinet_ = gcab_cabinet_new();
    folder_ = gcab_folder_new(GCAB_COMPRESSION_MSZIP);
    GError* error = nullptr;
    if (!gcab_cabinet_add_folder(cabinet_, folder_, &error)) {
        g_clear_error(&error);
        discard();
        return false;
    }
    return true;
}

bool CCabinet::AddFile(const char* source_path)
{
    if (source_path == nullptr || cabinet_ == nullptr) return false;
    // The file is read when the cabinet is written; one that cannot be read fails here already.
    const fd_holder readable(::open(source_path, O_RDONLY | O_CLOEXEC));
    const g_ptr<GFile> source(g_file_new_for_path(source_path));
    const g_ptr<GCabFile> file(gcab_file_new_with_file(file_name_part(source_path).c_str(), source.get()));
    GError* error = nullptr;
    if (readable.get() < 0 || !gcab_folder_add_file(folder_, file.get(), FALSE, nullptr, &error)) {
        LOG_WARN << "cabinet: cannot add " << source_path << (error ? std::string(": ") + error->message : "");
        g_clear_error(&error);
        discard();
        return false;
    }
    return true;
}

bool CCabinet::FlushCab()
{
    if (cabinet_ == nullptr) return false;
    const g_ptr<GFile> target(g_file_new_for_path(path_.c_str()));
    GError* error = nullptr;
    // Written beside the target and renamed over it when complete.
    const g_ptr<GFileOutputStream> out(
        g_file_replace(target.get(), nullptr, FALSE, G_FILE_CREATE_PRIVATE, nullptr, &error));
    bool written = out && gcab_cabinet_write_simple(cabinet_, G_OUTPUT_STREAM(out.get()), nullptr, nullptr, nullptr, &error);
    // The close must run even after a failed write, so it stands before the &&. GLib does not
    // allow an error to be set over an existing one, hence the null once written is false.
    if (out) written = g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, written ? &error : nullptr) && written;
    if (!written) LOG_WARN << "cabinet: cannot write " << path_ << (error ? std::string(": ") + error->message : "");
    g_clear_error(&error);
    discard();
    return written;
}

bool CCabinet::CompressFile(const char* file_path, const char* cab_path)
{
    if (file_path == nullptr) return false;
    // "a.txt" without a cab_path becomes "a.txt.cab".
    const std::string cabinet = cab_path ? std::string(cab_path) : std::string(file_path) + kCabSuffix;
    return CreateCab(cabinet.c_str()) && AddFile(file_path) && FlushCab();
}

bool CCabinet::ExtractCab(const char* cab_path, const char* folder)
{
    if (cab_path == nullptr) return false;
    platform::input_file in(cab_path);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<cabinet_entry> entries;
    // Parsing ends before the target folder is opened, so a rejected cabinet leaves that folder
    // untouched.
    if (!read_cabinet(bytes.data(), bytes.size(), entries)) return false;

    const std::string target = folder ? std::string(folder) : folder_part(cab_path);
    // The target folder has to exist already; write_entry creates just the folders below it.
    const fd_holder root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) return false;
    bool all = true;
    for (const cabinet_entry& entry : entries) {
        // A failed entry does not stop the others; it turns the final result false.
        if (write_entry(root.get(), entry)) continue;
        LOG_WARN << "cabinet: cannot write entry \"" << entry.path << "\" below " << target;
        all = false;
    }
    return all;
}

}  // namespace tambra
