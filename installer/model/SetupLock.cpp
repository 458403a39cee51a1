#include "installer/model/SetupLock.h"

#include "installer/model/DeadRuns.h"
#include "installer/model/InstallJournal.h"
#include "installer/model/InstallTexts.h"
#include "installer/model/JournalFolders.h"
#include "installer/model/PathMacros.h"
#include "platform/folders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kLockFolder = ".orvantel-setup";
constexpr const char* kLockName = "orvantel_setup.lock";
constexpr const char* kMadeNote = "made-above";
constexpr const char* kGone = ".orvantel-setup-gone";  // after the name of the folders' top, going
// A holder letting go takes the lock's file and folder away as another setup opens them; that setup tries
// again, a bounded number of times.
constexpr int kTries = 100;

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string Foreign(const std::string& folder, uid_t owner)
{
    const std::string name = UserName(owner);
    return FormatText(FormatText(FormatText(InstallerText("SetupLockForeign"), folder), name), name);
}

std::string NotMade(const std::string& path, int error)
{
    return FormatText(FormatText(InstallerText("SetupLockNotMade"), path), std::strerror(error));
}

// Makes the folders missing on the way to folder, mode 0700; root never makes them inside a folder of
// another user, which would then hold folders that user cannot remove. Empty, or why not; made counts
// the folders it made.
std::string MakeFolders(const std::string& folder, int& made)
{
    std::vector<std::string> missing;
    std::string existing = folder;
    struct stat st {};
    for (; ::lstat(existing.c_str(), &st) != 0 && existing.size() > 1; existing = FolderOf(existing))
        missing.insert(missing.begin(), existing);
    made = 0;
    if (missing.empty()) return {};
    if (::geteuid() == 0 && st.st_uid != 0) return Foreign(existing, st.st_uid);
    for (const std::string& level : missing) {
        if (::mkdir(level.c_str(), platform::kPrivateDirMode) == 0)
            ++made;
        else if (errno == ENOENT)
            break;  // a holder letting go took the folder above away: the lock's folder is found missing
        else if (errno != EEXIST)
            return NotMade(level, errno);
    }
    return {};
}

// The lock's folder, opened without following a link, when it is this user's own and no one else can
// write it: nobody else can then put a file of theirs, or a link, in the lock's place. -1 and why not
// otherwise.
int OpenOwnFolder(const std::string& folder, std::string& failure)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        failure = NotMade(folder, errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        failure = NotMade(folder, errno);
    else if (st.st_uid != ::geteuid())
        failure = Foreign(folder, st.st_uid);
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        failure = FormatText(InstallerText("SetupLockOpen"), folder);
    else
        return fd;
    ::close(fd);
    return -1;
}

// True while the file open at fd is the one at path: a holder that let go took it away.
bool StillAtPath(int fd, const std::string& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// The names in the folder; none when it cannot be read.
std::vector<std::string> EntriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// How many folders above the lock's folder the setups made, noted in it when a setup made them: the
// holder that finds them holding nothing but the lock's folder takes them away with it.
std::string MadeNote(const std::string& folder) { return folder + "/" + kMadeNote; }

int FoldersMadeAbove(const std::string& folder)
{
    std::ifstream note(MadeNote(folder));
    int made = 0;
    return note >> made && made > 0 ? made : 0;
}

void NoteFoldersMade(int dir, int made)
{
    const int fd = ::openat(dir, kMadeNote, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = std::to_string(made) + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

enum class Taken { kHeld, kBusy, kFailed, kGone };

// One try at the lock at path: kGone when the file or a folder on its way went as it was opened (a
// holder letting go takes them away).
Taken TakeOnce(const std::string& path, int& fd, std::string& failure)
{
    const std::string folder = FolderOf(path);
    int made = 0;
    failure = MakeFolders(folder, made);
    if (!failure.empty()) return Taken::kFailed;
    const int dir = OpenOwnFolder(folder, failure);
    if (dir < 0) return PathExists(folder) ? Taken::kFailed : Taken::kGone;
    // Only its owner may open it: whoever can open a lock file can hold it.
    fd = ::openat(dir, NameOf(path).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        ::close(dir);
        failure = NotMade(path, error);
        return error == ENOENT ? Taken::kGone : Taken::kFailed;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const int error = errno;
    Taken taken = Taken::kHeld;
    if (result != 0)
        taken = error == EWOULDBLOCK ? Taken::kBusy : Taken::kFailed;
    else if (!StillAtPath(fd, path))
        taken = Taken::kGone;
    if (taken == Taken::kHeld && made > 1 && NameOf(folder) == kLockFolder) NoteFoldersMade(dir, made - 1);
    ::close(dir);
    if (taken == Taken::kFailed) failure = NotMade(path, error);
    if (taken != Taken::kHeld) ::close(fd);
    return taken;
}

// Takes the lock at path: its file descriptor, or -1 with busy or why not.
int Take(const std::string& path, bool& busy, std::string& failure)
{
    if (FolderOf(path).empty()) {
        failure = NotMade(path, ENOENT);
        return -1;
    }
    for (int tries = 0; tries < kTries; ++tries) {
        int fd = -1;
        switch (TakeOnce(path, fd, failure)) {
        case Taken::kHeld:
            failure.clear();
            return fd;
        case Taken::kBusy:
            failure.clear();
            busy = true;
            return -1;
        case Taken::kFailed:
            return -1;
        case Taken::kGone:
            break;
        }
    }
    failure = NotMade(path, EAGAIN);
    return -1;
}

// Lets go of the lock at path, open at fd: the lock file goes, and the setup lock's folder with it; so
// do the folders the setups made above it, once they hold nothing but that folder. Whoever opened the
// file meanwhile finds it gone once it holds it, and tries again.
void LetGo(int fd, const std::string& path)
{
    const std::string folder = FolderOf(path);
    const bool ownFolder = NameOf(folder) == kLockFolder;
    const int made = ownFolder ? FoldersMadeAbove(folder) : 0;
    if (made > 0 && HoldsOnly(FolderOf(folder), kLockFolder)) {
        // They go in one step, under a name the next setup finishes: a run killed on the way leaves no
        // folder that nothing notes.
        std::string top = folder;
        for (int above = 0; above < made && HoldsOnly(FolderOf(top), NameOf(top)); ++above) top = FolderOf(top);
        if (RenameNoReplace(top, top + kGone) == 0) {
            SyncFolder(FolderOf(top));
            SetupLock::RemoveGone(top);
        }
    } else {
        if (StillAtPath(fd, path)) ::unlink(path.c_str());
        if (ownFolder && made == 0) ::rmdir(folder.c_str());
    }
    ::close(fd);
}

}  // namespace

void SetupLock::RemoveGone(const std::string& folder)
{
    const std::string gone = folder + kGone;
    struct stat st {};
    if (::lstat(gone.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
    std::error_code error;
    std::filesystem::remove_all(gone, error);
    SyncFolder(folder.substr(0, folder.rfind('/')));
}

bool SetupLock::LeaveToLock(const std::string& folder)
{
    int levels = 0;
    std::string level = folder;
    for (std::string name; name != kLockFolder; level += "/" + name, ++levels) {
        const std::vector<std::string> names = EntriesOf(level);
        if (names.size() != 1) return false;
        name = names.front();
    }
    struct stat st {};
    if (levels == 0 || ::lstat(level.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    const int dir = ::open(level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return false;
    if (FoldersMadeAbove(level) < levels) NoteFoldersMade(dir, levels);
    ::close(dir);
    return true;
}

std::string SetupLock::PathFor(const std::string& folder)
{
    // Resolved, so that every spelling of the folder (a link to it, "//", "..") names one lock; as written
    // when it cannot be resolved (a loop of links), and making the lock then says why.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    std::string path = (error ? absolute : resolved).string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path.front() != '/') return {};  // no current folder to find it from
    const std::string parent = FolderOf(path);
    return (parent == "/" ? "" : parent) + "/" + kLockFolder + "/" + kLockName;
}

std::string SetupLock::PathForJournal(const std::string& journalPath)
{
    return PathFor(FolderOf(FolderOf(journalPath)));
}

std::vector<std::string> SetupLock::PathsFor(const SystemFolders& folders)
{
    return {PathFor(folders.windows), PathFor(folders.registry)};
}

SetupLock::SetupLock(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const std::string& path : paths) {
        const int fd = Take(path, busy_, failure_);
        if (fd < 0) {
            Release();
            return;
        }
        held_.push_back({fd, path});
    }
}

SetupLock::~SetupLock() { Release(); }

void SetupLock::Release()
{
    for (auto held = held_.rbegin(); held != held_.rend(); ++held) LetGo(held->fd, held->path);  // closing frees it
    held_.clear();
}
