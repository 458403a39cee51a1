/*
 * Packs a folder tree into a zip file by a depth-first walk. write_log_archive opens the archive
 * and lends its handle to an archive_writer, which lists a folder in sorted order, writes an entry
 * per subfolder and regular file, and streams the contents through one shared buffer. A failed zip
 * call passes up through the recursion as false and ends the walk, whereas an item that cannot be
 * examined or has too long a name is passed over.
 */
#include "service/foundation/messaging/logTrans/log_archive.h"

#include "platform/zip_archive.h"

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvex {
namespace {

// Plain zip entries store sizes in 32 bits and use 0xffffffff itself as the zip64 mark, so a file
// of exactly this size already needs the large form.
constexpr off_t kZip64Size = 0xffffffffLL;

// Borrows the zip handle: the caller opens it before and closes it after the walk.
class archive_writer {
public:
    archive_writer(zipFile zip, std::string skip_path) : zip_(zip), skip_path_(std::move(skip_path)), block_(kCopyBlock) {}

    // Adds what lies in `dir`; the entries' names start with `prefix`. False when the archive failed.
    bool add_folder(const std::string& dir, const std::string& prefix)
    {
        for (const std::string& name : sorted_names(dir)) {
            const std::string path = dir + "/" + name;
            const std::string entry = prefix + name;
            struct stat st;
            // lstat reports a link as a link, so it matches neither branch below. The archive is
            // recognised by its spelling: with the folder "logs" it is skipped when given as
            // "logs/a.zip".
            if (path == skip_path_ || ::lstat(path.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                // The added 1 is the closing slash: a name of 258 characters just fits, and one of
                // 259 is left out with all that lies below it.
                if (entry.size() + 1 > kMaxEntryName) continue;
                if (!open_entry(entry + "/", false) || zipCloseFileInZip(zip_) != ZIP_OK) return false;
                // The doubled slash goes into the children's names: "sub" yields the entry "sub/",
                // then "sub//a.log".
                if (!add_folder(path, entry + "//")) return false;
            } else if (S_ISREG(st.st_mode)) {
                if (entry.size() > kMaxEntryName) continue;
                if (!add_file(path, entry, st.st_size >= kZip64Size)) return false;
            }
        }
        return true;
    }

private:
    static std::vector<std::string> sorted_names(const std::string& dir)
    {
        std::vector<std::string> names;
        DIR* d = ::opendir(dir.c_str());
        // A folder that cannot be listed counts as empty and does not fail the archive.
        if (!d) return names;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
        // readdir promises no order; sorting makes the entry order repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }

    bool open_entry(const std::string& entry, bool large)
    {
        const zip_fileinfo info = {};
        return zipOpenNewFileInZip64(zip_, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, large ? 1 : 0) == ZIP_OK;
    }

    bool add_file(const std::string& path, const std::string& entry, bool large)
    {
        if (!open_entry(entry, large)) return false;
        bool written = true;
        // A link or a pipe put in the file's place since the walk saw it is neither followed nor waited on.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ssize_t n;
            while (written && (n = ::read(fd, block_.data(), block_.size())) > 0)
                written = zipWriteInFileInZip(zip_, block_.data(), static_cast<unsigned>(n)) == ZIP_OK;
            ::close(fd);
        }
        // The close comes first in the condition so that the entry is closed even after a failed
        // write.
        return zipCloseFileInZip(zip_) == ZIP_OK && written;
    }

    zipFile zip_;
    const std::string skip_path_;
    std::vector<char> block_;  // one buffer for every file: memory does not grow with file size
};

}  // namespace

bool write_log_archive(const std::string& folder, const std::string& archive_path)
{
    struct stat st;
    // Checked before the archive is created, so a missing folder leaves an old file at
    // archive_path untouched.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    zipFile zip = platform::create_zip_archive(archive_path);
    if (!zip) return false;
    const bool added = archive_writer(zip, archive_path).add_folder(folder, "");
    // Runs after a failed walk too, since zipClose also releases the handle.
    const bool closed = zipClose(zip, nullptr) == ZIP_OK;
    if (added && closed) return true;
    ::unlink(archive_path.c_str());
    return false;
}

}  // namespace quorvex
