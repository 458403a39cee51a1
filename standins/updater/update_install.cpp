/*
 * Reads the list of files in an update and swaps them into the program folder so that a failure
 * can be rolled back. read_update_ini checks each entry's name and path code; install relies on
 * that and joins the names to folder paths without a further check. install first copies the whole
 * update to hidden names beside the targets, then renames the copies into place while the replaced
 * files stay reachable under a second hidden name. The swap records tell undo how far each file
 * got. wait_for_exit is separate and is meant to be called first, so that the program is no longer
 * running when its files change.
 */
#include "standins/updater/update_install.h"

#include "platform/files.h"
#include "service/foundation/ini_text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

namespace updater {

namespace {

constexpr const char* kIniName = "Update.ini";
constexpr const char* kNewSuffix = ".update-new";
constexpr const char* kOldSuffix = ".update-old";
constexpr size_t kMaxFiles = 10000;
constexpr std::chrono::milliseconds kPoll{50};

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A name of the form the updater gives its own files beside a target (".<name>.update-new"): as an
// entry it would be taken for, or deleted as, another entry's staged or kept file.
bool staging_name(const std::string& name)
{
    return name.front() == '.' && (ends_with(name, kNewSuffix) || ends_with(name, kOldSuffix));
}

bool plain_name(const std::string& name)
{
    // The empty test has to come first, because staging_name reads the first character. Separators
    // and control characters are refused, so a name cannot lead out of the folder; bytes from 0x80
    // up pass, which lets UTF-8 names through.
    if (name.empty() || name == "." || name == ".." || name == kIniName || staging_name(name)) return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

bool to_int(const std::string& text, long& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol reports a number out of range only through errno and does not reset it on success, so
    // an old value must be cleared first. Text left after the digits, as in "12x", is caught by
    // the `end` test.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// The hidden file lies in the target's own folder, so the later rename stays on one file system.
// "app" with kNewSuffix becomes "<folder>/.app.update-new".
std::string hidden(const std::string& folder, const std::string& name, const char* suffix)
{
    return folder + "/." + name + suffix;
}

// The plain file's bytes, read through the one descriptor that was checked (never through a link).
bool read_plain_file(const std::string& path, std::string& bytes)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO with no writer; fstat then refuses whatever
    // is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bytes.clear();
    char block[65536];
    while (ok) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n == 0) break;
        if (n > 0) bytes.append(block, static_cast<size_t>(n));
        else ok = errno == EINTR;
    }
    ::close(fd);
    return ok;
}

// Copies the update folder's file to a new file at target (which must not exist yet).
bool copy_new(const std::string& source, const std::string& target, mode_t mode, std::string& error)
{
    std::string bytes;
    if (!read_plain_file(source, bytes)) {
        error = "cannot read " + source;
        return false;
    }
    // O_EXCL makes the open fail if the name exists, so install removes a leftover before it calls
    // this.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        error = "cannot create " + target + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The mode given to open is cut by the umask, so fchmod sets it exactly. fsync brings the
    // bytes to disk before install renames the file over a working one.
    const bool ok = done == bytes.size() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        error = "cannot write " + target;
        ::unlink(target.c_str());
        return false;
    }
    return true;
}

// A program gets 0755. Another file takes the permission bits of the one it replaces, without
// set-id or sticky bits, or 0644 when there is none.
mode_t mode_for(const update_file& file, const std::string& target)
{
    struct stat st {};
    if (file.path_code == kProgramFile) return 0755;
    return ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 0777) : 0644;
}

// One file's way into place, remembered so that it can be undone.
struct swap {
    std::string target, staged, old;
    bool staged_made = false, old_kept = false, placed = false;
};

// Goes backwards through the swaps. A file placed where none was before is deleted; a placed file
// with a kept predecessor is overwritten by it; a copy that was not yet placed is removed.
void undo(std::vector<swap>& swaps)
{
    for (auto s = swaps.rbegin(); s != swaps.rend(); ++s) {
        if (s->placed && !s->old_kept) ::unlink(s->target.c_str());
        if (s->old_kept) ::rename(s->old.c_str(), s->target.c_str());
        if (s->staged_made && !s->placed) ::unlink(s->staged.c_str());
    }
}

}  // namespace

bool read_update_ini(const std::string& update_folder, std::vector<update_file>& files, std::string& error)
{
    std::string text;
    if (platform::read_file(update_folder + "/" + kIniName, text) != 0) {
        error = "no " + std::string(kIniName) + " in " + update_folder;
        return false;
    }
    const quorvex::ini_sections ini = quorvex::parse_ini(text).sections;
    // A missing section or key reads as an empty string, which plain_name and to_int both refuse,
    // so gaps in the numbering fail the update without a test of their own.
    const auto value = [&ini](const std::string& section, const std::string& key) {
        const auto s = ini.find(section);
        if (s == ini.end()) return std::string();
        const auto k = s->second.keys.find(key);
        return k == s->second.keys.end() ? std::string() : k->second;
    };
    long count = 0;
    // The limit bounds the loop below whatever the file claims. A count of 0 is accepted and gives
    // an empty list.
    if (!to_int(value("Update", "FileCount"), count) || count < 0 || static_cast<size_t>(count) > kMaxFiles) {
        error = "no file count";
        return false;
    }
    files.clear();
    for (long n = 1; n <= count; ++n) {
        const std::string section = "UpdateFile" + std::to_string(n);
        update_file file;
        file.name = value(section, "Name");
        long code = -1;
        if (!plain_name(file.name) || !to_int(value(section, "Path"), code) || (code != kPlainFile && code != kProgramFile)) {
            error = "entry " + std::to_string(n) + " is not a file the updater installs";
            return false;
        }
        file.path_code = static_cast<int>(code);
        files.push_back(file);
    }
    return true;
}

bool install(const std::string& update_folder, const std::string& program_folder,
             const std::vector<update_file>& files, std::string& error)
{
    std::vector<swap> swaps;
    // First pass: the targets are not touched yet, so an unreadable source or a full disk is met
    // while the old version is still whole.
    for (const update_file& file : files) {
        swap s{program_folder + "/" + file.name, hidden(program_folder, file.name, kNewSuffix),
               hidden(program_folder, file.name, kOldSuffix)};
        ::unlink(s.staged.c_str());  // left by an earlier attempt that died
        s.staged_made = copy_new(update_folder + "/" + file.name, s.staged, mode_for(file, s.target), error);
        swaps.push_back(s);
        if (!s.staged_made) {
            undo(swaps);
            return false;
        }
    }
    for (swap& s : swaps) {
        struct stat st {};
        const bool exists = ::lstat(s.target.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode)) {
            error = s.target + " is not a plain file";
            undo(swaps);
            return false;
        }
        ::unlink(s.old.c_str());
        // The hard link gives the old file a second name without moving it, so the target name
        // exists throughout; the rename below then replaces it in one step.
        if (exists && ::link(s.target.c_str(), s.old.c_str()) != 0) {
            // The text is built before undo runs, since undo's own system calls can change errno.
            error = "cannot keep " + s.target + ": " + std::strerror(errno);
            undo(swaps);
            return false;
        }
        s.old_kept = exists;
        if (::rename(s.staged.c_str(), s.target.c_str()) != 0) {
            error = "cannot put " + s.target + " in place: " + std::strerror(errno);
            undo(swaps);
            return false;
        }
        s.placed = true;
    }
    // Reached when the whole update is in place. Until here the kept files are what undo needs;
    // once they go, there is no way back.
    for (const swap& s : swaps)
        if (s.old_kept) ::unlink(s.old.c_str());
    return true;
}

bool wait_for_exit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // Signal 0 sends nothing and just tests whether the process exists. EPERM means that it exists
    // but belongs to another user, so the wait goes on.
    while (::kill(pid, 0) == 0 || errno == EPERM) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

}  // namespace updater
