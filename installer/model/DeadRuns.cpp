/*
 * Works out why a dead run is left alone and turns the outcomes of dead runs into lines for the
 * person. ExplainLeftAlone fills in owner, openFolder, hiddenFolder and identity; DeadRunText
 * picks its sentence by which of the first three are set, and LinesToTell uses identity to leave
 * out a run already told.
 */
#include "installer/model/DeadRuns.h"

#include "installer/model/InstallTexts.h"
#include "installer/model/PathMacros.h"
#include "platform/folders.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Where the user's registry file keeps the runs left alone that were told, by product.
constexpr const char* kToldKey = "Software\\Orvantel\\Setup\\DeadRunsTold";

bool OthersMayWrite(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

std::string Identity(const struct stat& st)
{
    // The change time is included because an inode number can be reused, and so that a changed
    // file is told again.
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
}

// The text of key with each "%s" filled in turn.
std::string Filled(const char* key, const std::vector<std::string>& values)
{
    std::string text = InstallerText(key);
    for (const std::string& value : values) text = FormatText(text, value);
    return text;
}

}  // namespace

void ExplainLeftAlone(const std::string& file, DeadRun& run)
{
    run.outcome = DeadRun::kLeftAlone;
    const std::string folder = FolderOf(file);
    // Both are zeroed, so after a failed call OthersMayWrite finds no write bits in them.
    struct stat st {};
    struct stat holder {};
    const bool found = ::lstat(file.c_str(), &st) == 0;
    // With /a/b closed to this user and the file in /a/b/c, lstat fails on the file and on /a/b/c
    // but succeeds on /a/b, which becomes hiddenFolder.
    if (!found && errno == EACCES) {
        // Told by the nearest folder on its way that cannot be looked into, as it stands.
        run.hiddenFolder = folder;
        while (::lstat(run.hiddenFolder.c_str(), &holder) != 0 && errno == EACCES) run.hiddenFolder = FolderOf(run.hiddenFolder);
        run.owner = UserName(holder.st_uid);
        run.identity = Identity(holder);
        return;
    }
    if (found) run.identity = Identity(st);
    // The first reason that fits is kept: the file's owner, then the folder's, then write access
    // for others. With none, DeadRunText ends at DeadRunUnreadable.
    if (!run.identity.empty() && st.st_uid != ::geteuid())
        run.owner = UserName(st.st_uid);
    else if (::stat(folder.c_str(), &holder) == 0 && holder.st_uid != ::geteuid())
        run.owner = UserName(holder.st_uid);
    else if (OthersMayWrite(holder) || OthersMayWrite(st))
        run.openFolder = OthersMayWrite(holder) ? folder : file;
}

std::string DeadRunText(const DeadRun& run)
{
    const std::string& p = run.product;
    switch (run.outcome) {
    case DeadRun::kInstallUndone:
        return Filled(run.installed ? "DeadInstallUndoneKept" : "DeadInstallUndone", {p, p});
    case DeadRun::kInstallFinished:
        return Filled("DeadInstallFinished", {p, p});
    case DeadRun::kRemovalFinished:
        return Filled("DeadRemovalFinished", {p, p});
    case DeadRun::kNotFinished:
        return Filled("DeadRunNotFinished", {p, p});
    case DeadRun::kLeftAlone:
        break;
    }
    // Asked before owner, because a hidden folder sets owner too.
    if (!run.hiddenFolder.empty()) return Filled("DeadRunHidden", {p, run.hiddenFolder, run.owner, p});
    if (!run.owner.empty()) return Filled("DeadRunOfAnotherUser", {p, run.owner, p, run.owner});
    if (!run.openFolder.empty()) return Filled("DeadRunInAnOpenFolder", {p, run.openFolder, p});
    return Filled("DeadRunUnreadable", {p, p});
}

std::vector<std::string> LinesToTell(const std::vector<DeadRun>& runs, RegistryStore& user)
{
    std::vector<std::string> lines;
    for (const DeadRun& run : runs) {
        if (run.outcome == DeadRun::kLeftAlone && !run.identity.empty()) {
            if (user.GetString(kToldKey, run.product) == run.identity) continue;
            // If the key cannot be created, the line is still told and comes again next time.
            if (user.CreateKey(kToldKey)) user.SetString(kToldKey, run.product, run.identity);
        }
        lines.push_back(DeadRunText(run));
    }
    return lines;
}
