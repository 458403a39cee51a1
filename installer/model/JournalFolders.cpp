#include "installer/model/JournalFolders.h"

#include "installer/model/PathNames.h"
#include "installer/model/SetupLock.h"

#include "platform/folders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <algorithm>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using iInstallStruct::ActionDirectory;

namespace {

constexpr const char* kMaking = ".orvantel-new-";
constexpr const char* kRemoving = ".orvantel-old-";

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The stand-in for top on the way to folder, the journal's own folder: named after it too, so that the
// stand-ins of two products never meet.
std::string StandIn(const std::string& top, const std::string& folder, const char* kind)
{
    return top + kind + NameOf(folder);
}

}  // namespace

namespace {

// A stand-in for top: the files named in the folder that stands for folder, then that folder and each one
// above it up to the stand-in. Whatever else is in them stays, and so do they.
void RemoveStandIn(const std::string& standIn, const std::string& top, const std::string& folder,
                   const std::vector<std::string>& names)
{
    const std::string inside = standIn + folder.substr(top.size());
    for (const std::string& name : names) ::unlink((inside + "/" + name).c_str());
    for (std::string level = inside;; level = FolderOf(level)) {
        if (::rmdir(level.c_str()) != 0 && errno != ENOENT) break;
        if (level.size() <= standIn.size()) break;
    }
    SyncFolder(FolderOf(standIn));
}

// A stand-in of this user's, as a dead run leaves one.
bool IsOwnStandIn(const std::string& standIn)
{
    struct stat st {};
    return ::lstat(standIn.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The path with links, "." and ".." resolved as far as it exists, and the rest as written; empty when it
// cannot be resolved (a loop of links, no current folder).
std::string Resolved(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? std::string() : resolved.string();
}

}  // namespace

bool IsMachineJournal(const std::string& journalPath, const std::string& stateFolder)
{
    const std::string journal = Resolved(journalPath);
    const std::string state = Resolved(stateFolder);
    return !journal.empty() && !state.empty() && IsPathUnder(journal, state);
}

bool HoldsJournalFile(const iInstallStruct::Action& action, const std::string& file)
{
    const auto* folder = dynamic_cast<const ActionDirectory*>(&action);
    const std::string holder = FolderOf(file);
    return folder && !holder.empty() && (folder->path == holder || IsPathUnder(holder, folder->path));
}

bool OpenJournalFile(InstallJournal& journal, const std::string& file, uint32_t run, std::string& error)
{
    journal.Add<iInstallStruct::ActionRun>(run);
    const std::string folder = FolderOf(file);
    std::string top;  // the highest folder on the way that does not exist
    for (std::string level = folder; level.size() > 1 && !PathExists(level); level = FolderOf(level)) top = level;
    if (top.empty()) return journal.OpenFile(file, error);

    const std::string standIn = StandIn(top, folder, kMaking);
    std::vector<std::string> levels;
    for (std::string level = folder; level.size() >= top.size(); level = FolderOf(level)) levels.insert(levels.begin(), level);
    const size_t before = journal.Actions().size();
    bool made = true;
    for (const std::string& level : levels) {
        journal.Add<ActionDirectory>(level);  // by the name it will have
        made = made && ::mkdir((standIn + level.substr(top.size())).c_str(), platform::kPrivateDirMode) == 0;
    }
    if (!made) {
        error = "cannot make " + top + ": " + std::strerror(errno);
    } else if (journal.OpenFile(standIn + file.substr(top.size()), error)) {
        if (RenameNoReplace(standIn, top) == 0) {
            SyncFolder(FolderOf(top));
            journal.FileRenamed(file);
            return true;
        }
        error = "cannot make " + top + ": " + std::strerror(errno);
        journal.CloseFile();
    }
    RemoveStandIn(standIn, top, folder, {NameOf(file)});
    journal.Truncate(before);
    return false;
}

void RemoveJournalFile(InstallJournal& journal, const std::string& file)
{
    std::set<std::string> made;
    for (const auto& action : journal.Actions())
        if (HoldsJournalFile(*action, file)) made.insert(static_cast<const ActionDirectory&>(*action).path);
    // The highest of them that holds nothing but the way down to the file.
    std::string top;
    for (std::string level = FolderOf(file), inner = file; made.count(level) && HoldsOnly(level, NameOf(inner));
         inner = level, level = FolderOf(level))
        top = level;
    const std::string standIn = StandIn(top, FolderOf(file), kRemoving);
    if (!top.empty() && RenameNoReplace(top, standIn) == 0) {
        SyncFolder(FolderOf(top));
        RemoveStandIn(standIn, top, FolderOf(file), {NameOf(file)});
        // The folders it made above that now hold nothing but the setup lock's go with the lock.
        for (std::string level = FolderOf(top); made.count(level) && SetupLock::LeaveToLock(level); level = FolderOf(level)) {
        }
    } else {
        ::unlink(file.c_str());
        SyncFolder(FolderOf(file));
    }
    journal.CloseFile();
}

std::vector<std::string> FoldersHeldByOthers(const InstallJournal& journal, const std::string& file)
{
    std::vector<std::string> held;
    // The product's folder and the state folder; what lies above is not the products' to keep.
    const std::string state = FolderOf(FolderOf(file));
    for (std::string level = FolderOf(file), inner = file; level.size() >= state.size() && level != inner;
         inner = level, level = FolderOf(level)) {
        const auto made = [&](const auto& action) {
            return HoldsJournalFile(*action, file) && static_cast<const ActionDirectory&>(*action).path == level;
        };
        if (std::any_of(journal.Actions().begin(), journal.Actions().end(), made) && !HoldsOnly(level, NameOf(inner)))
            held.push_back(level);
    }
    return held;
}

std::vector<std::string> JournalProducts(const std::string& stateFolder)
{
    std::set<std::string> products;
    // The products named in folder: with level empty (the state folder) its folders and every stand-in
    // in it; else the stand-ins for level, "<level><kind><product>".
    const auto namedIn = [&](const std::string& folder, const std::string& level) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            for (const char* kind : {kMaking, kRemoving}) {
                const size_t at = name.find(kind);
                const bool isStandIn = at != std::string::npos && (level.empty() || name.compare(0, at, level) == 0);
                if (isStandIn) products.insert(name.substr(at + std::strlen(kind)));
            }
            struct stat st {};
            const bool plain = name != "." && name != ".." && name.find(".orvantel-") == std::string::npos;
            if (level.empty() && plain && ::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                products.insert(name);
        }
        ::closedir(dir);
    };
    namedIn(stateFolder, "");
    for (std::string level = stateFolder; level.size() > 1; level = FolderOf(level)) namedIn(FolderOf(level), NameOf(level));
    products.erase("");
    return {products.begin(), products.end()};
}

bool JournalInUse(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

bool RemoveDeadStandIns(const std::vector<std::string>& files, std::vector<std::string>& problems, bool& found)
{
    found = false;
    const std::string folder = FolderOf(files.front());
    std::vector<std::string> names;
    for (const std::string& file : files) names.push_back(NameOf(file));
    for (std::string top = folder; top.size() > 1; top = FolderOf(top)) {
        SetupLock::RemoveGone(top);  // left by a setup killed as it let go of its lock
        for (const char* kind : {kMaking, kRemoving}) {
            const std::string standIn = StandIn(top, folder, kind);
            if (!IsOwnStandIn(standIn)) continue;
            for (const std::string& name : names) {
                if (JournalInUse(standIn + folder.substr(top.size()) + "/" + name)) {
                    problems.push_back(standIn + " is in use by another installer");
                    return false;
                }
            }
            found = true;
            RemoveStandIn(standIn, top, folder, names);
        }
    }
    return true;
}

bool StandInsOnTheWay(const std::string& file)
{
    const std::string folder = FolderOf(file);
    for (std::string top = folder; top.size() > 1; top = FolderOf(top))
        for (const char* kind : {kMaking, kRemoving})
            if (IsOwnStandIn(StandIn(top, folder, kind))) return true;
    return false;
}
