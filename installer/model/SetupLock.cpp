#include "installer/model/SetupLock.h"

#include "installer/model/FolderSteps.h"
#include "installer/model/InstallTexts.h"
#include "installer/model/SystemFolders.h"
#include "platform/folders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kLockFolder = ".orvantel-setup";
constexpr const char* kLockName = "orvantel_setup.lock";
constexpr const char* kMadeNote = "made-above";
constexpr const char* kGone = ".orvantel-setup-gone";  // after the name of the folders' top, going
// A holder letting go takes the lock's file and folder away as another setup opens them; that setup tries
// again, a bounded number of times, and past them takes it that setups keep coming and going.
constexpr int kTries = 100;

// The highest folder a setup made on its way to a lock's folder, while it stands (the same device and
// inode): no folder below it was there before, so the setup notes them all, at every try, whoever
// holds the lock meanwhile.
struct MadeTop {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;

    bool Stands() const
    {
        struct stat st {};
        return !path.empty() && ::lstat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
    }
};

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

// A link to nothing: a folder that cannot be made in it is no race with a holder letting go.
bool DanglingLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0;
}

// Makes the folders missing on the way to folder, mode 0700; root never makes them inside a folder of
// another user, which would then hold folders that user cannot remove. Empty, or why not; top becomes
// the highest folder made, unless the one made on an earlier try still stands.
std::string MakeFolders(const std::string& folder, MadeTop& top)
{
    std::vector<std::string> missing;
    std::string existing = folder;
    struct stat st {};
    for (; ::lstat(existing.c_str(), &st) != 0 && existing.size() > 1; existing = FolderOf(existing))
        missing.insert(missing.begin(), existing);
    if (missing.empty()) return {};
    if (::geteuid() == 0 && st.st_uid != 0) return Foreign(existing, st.st_uid);
    for (const std::string& level : missing) {
        if (::mkdir(level.c_str(), platform::kPrivateDirMode) == 0) {
            if (!top.Stands() && ::lstat(level.c_str(), &st) == 0) top = {level, st.st_dev, st.st_ino};
        } else if (errno == ENOENT && !DanglingLink(FolderOf(level))) {
            break;  // a holder letting go took the folder above away: the lock's folder is found missing
        } else if (errno != EEXIST) {
            return NotMade(level, errno);
        }
    }
    return {};
}

// The lock's folder, opened without following a link, when it is this user's own and no one else can
// write it: nobody else can then put a file of theirs, or a link, in the lock's place. -1 and why not
// otherwise.
int OpenOwnFolder(const std::string& folder, std::string& failure, int& error)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    if (fd < 0) {
        failure = NotMade(folder, error);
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

// How many folders above the lock's folder the setups made, noted in it by every setup that made them:
// the holder that finds them holding nothing but the lock's folder takes them away with it. The note is
// read and written only under a lock on the folder itself, held for a moment.
std::string MadeNote(const std::string& folder) { return folder + "/" + kMadeNote; }

int FoldersMadeAbove(const std::string& folder)
{
    std::ifstream note(MadeNote(folder));
    int made = 0;
    return note >> made && made > 0 ? made : 0;
}

// The note's lock is held for a moment only: a setup stopped inside that moment (SIGSTOP) must not hold
// the next one for ever, so the lock is waited for this long at most.
constexpr auto kNoteWait = std::chrono::seconds(2);
constexpr auto kNoteRetry = std::chrono::milliseconds(10);

bool LockFolderNote(int dir)
{
    const auto until = std::chrono::steady_clock::now() + kNoteWait;
    while (::flock(dir, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(kNoteRetry);
    }
    return true;
}

// Notes made in the lock's folder open at dir, unless it notes more already. False when the folder is no
// longer at its path (a holder letting go took it away): the note went with it.
bool NoteFoldersMade(int dir, const std::string& folder, int made)
{
    // A note that cannot be locked counts as gone: the take tries again, and after its tries says that
    // another setup runs.
    if (!LockFolderNote(dir)) return false;
    const bool there = StillAtPath(dir, folder);
    if (there && FoldersMadeAbove(folder) < made) {
        const int fd = ::openat(dir, kMadeNote, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const std::string text = std::to_string(made) + "\n";
            (void)!::write(fd, text.data(), text.size());
            ::close(fd);
        }
    }
    ::flock(dir, LOCK_UN);
    return there;
}

// The folders from top down to the lock's folder, that one left out.
int LevelsBelow(const MadeTop& top, const std::string& folder)
{
    if (!top.Stands() || folder.compare(0, top.path.size() + 1, top.path + "/") != 0) return 0;
    return static_cast<int>(std::count(folder.begin() + static_cast<long>(top.path.size()), folder.end(), '/'));
}

enum class Taken { kHeld, kBusy, kFailed, kGone };

// One try at the lock at path: kGone when the file or a folder on its way went as it was opened (a
// holder letting go takes them away).
Taken TakeOnce(const std::string& path, int& fd, std::string& failure, MadeTop& top)
{
    const std::string folder = FolderOf(path);
    failure = MakeFolders(folder, top);
    if (!failure.empty()) return Taken::kFailed;
    int error = 0;
    const int dir = OpenOwnFolder(folder, failure, error);
    if (dir < 0) return error == ENOENT ? Taken::kGone : Taken::kFailed;
    const int made = NameOf(folder) == kLockFolder ? LevelsBelow(top, folder) : 0;
    if (made > 0 && !NoteFoldersMade(dir, folder, made)) {
        ::close(dir);
        return Taken::kGone;
    }
    // Only its owner may open it: whoever can open a lock file can hold it.
    fd = ::openat(dir, NameOf(path).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    error = errno;
    ::close(dir);
    if (fd < 0) {
        failure = NotMade(path, error);
        return error == ENOENT ? Taken::kGone : Taken::kFailed;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    error = errno;
    Taken taken = Taken::kHeld;
    if (!StillAtPath(fd, path))
        taken = Taken::kGone;  // let go of meanwhile, or going with the holder that still holds it
    else if (result != 0)
        taken = error == EWOULDBLOCK ? Taken::kBusy : Taken::kFailed;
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
    MadeTop top;
    for (int tries = 0; tries < kTries; ++tries) {
        int fd = -1;
        switch (TakeOnce(path, fd, failure, top)) {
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
    failure.clear();
    busy = true;
    return -1;
}

// Removes a tree that another setup may be removing too, or that a taker still puts its lock file in:
// what went already is no failure, and a folder found not empty is read again.
void RemoveTree(const std::string& path)
{
    for (int tries = 0; tries < kTries; ++tries) {
        for (const std::string& name : EntriesOf(path)) {
            const std::string entry = path + "/" + name;
            struct stat st {};
            if (::lstat(entry.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode))
                RemoveTree(entry);
            else
                ::unlink(entry.c_str());
        }
        if (::rmdir(path.c_str()) == 0 || (errno != ENOTEMPTY && errno != EEXIST)) return;
    }
}

// Takes top and what it holds away in one step, under a name the next setup finishes (another holder's
// may still be going under the first such name).
bool TakeAway(const std::string& top)
{
    for (int tries = 0; tries < kTries; ++tries) {
        const std::string gone = top + kGone + (tries == 0 ? "" : "-" + std::to_string(tries));
        if (RenameNoReplace(top, gone) == 0) {
            SyncFolder(FolderOf(top));
            RemoveTree(gone);
            SyncFolder(FolderOf(top));
            return true;
        }
        if (errno != EEXIST && errno != ENOTEMPTY) return false;
    }
    return false;
}

// Lets go of the lock at path, open at fd: the lock file goes, and the setup lock's folder with it; so
// do the folders the setups made above it, once they hold nothing but that folder. Whoever opened the
// file meanwhile finds it gone once it holds it, and tries again.
void LetGo(int fd, const std::string& path)
{
    const std::string folder = FolderOf(path);
    const bool ownFolder = NameOf(folder) == kLockFolder;
    const int dir = ownFolder ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (dir >= 0) (void)LockFolderNote(dir);  // past the bound the note is read as it stands
    const int made = dir >= 0 ? FoldersMadeAbove(folder) : 0;
    std::string top = folder;
    for (int above = 0; above < made && HoldsOnly(FolderOf(top), NameOf(top)); ++above) top = FolderOf(top);
    if (top == folder || !TakeAway(top)) {
        if (StillAtPath(fd, path)) ::unlink(path.c_str());
        if (ownFolder && made == 0) ::rmdir(folder.c_str());
    }
    if (dir >= 0) ::close(dir);  // which lets go of the note
    ::close(fd);
}

}  // namespace

void SetupLock::RemoveGone(const std::string& folder)
{
    const std::string parent = FolderOf(folder);
    const std::string prefix = NameOf(folder) + kGone;
    bool removed = false;
    for (const std::string& name : EntriesOf(parent)) {
        const std::string gone = (parent == "/" ? "" : parent) + "/" + name;
        struct stat st {};
        if (name.compare(0, prefix.size(), prefix) != 0 || ::lstat(gone.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        RemoveTree(gone);
        removed = true;
    }
    if (removed) SyncFolder(parent);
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
    const bool noted = NoteFoldersMade(dir, level, levels);
    ::close(dir);
    return noted;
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
