// Putting single files in place: files, components and whole folders of a file group.

#include "installer/model/InstallModel.h"
#include "installer/model/InstallTexts.h"
#include "installer/model/ItemInstall.h"
#include "installer/model/SystemOperations.h"

#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace iInstallStruct {

namespace {

std::string StatusLine(const std::string& verbKey, const std::string& name, const std::string& target)
{
    return InstallerText(verbKey) + "  '" + name + "'  " + InstallerText("To") + "  '" + target + "'";
}

// The item's step by the result-code rule: false when the install must stop (abort or cancel).
enum class Next { kGoOn, kRepeat, kStop };
// Turns one result code into what the item loops do next. Whatever is neither abort nor retry,
// kIgnore included, counts as a finished step. EndInstall(false) is sent from here, so the loops
// only have to return false.
Next AfterResult(int result, IProcessNotify* notify)
{
    if (result == IProcessNotify::kAbort) {
        if (notify) notify->EndInstall(false);
        return Next::kStop;
    }
    // Left before StepProgress, so an item tried three times still moves the progress by one step.
    if (result == IProcessNotify::kRetry) return Next::kRepeat;
    if (notify) {
        notify->StepProgress(1);
        // Asked only after the item is finished: a cancel leaves that item in place and stops
        // before the next one.
        if (notify->IsCancelled()) {
            notify->EndInstall(false);
            return Next::kStop;
        }
    }
    return Next::kGoOn;
}

int RefuseUnsafe(const std::string& name, IProcessNotify* notify)
{
    return InstallableItem::ReportCopyError(name, InstallerText("UnsafePathError"), notify);
}

// A negative value means no objection; CopyItem takes zero or more as the item's final result.
int NoVersionCheck(InstallableItem&, PathMacros&, IProcessNotify*) { return -1; }

// Objects only when the recorded version and the component's cannot be compared; older and newer
// ones pass here, and Register deals with them later. The cast is unchecked, so this may only be
// handed to CopyItem for a Component.
int ComponentVersionCheck(InstallableItem& item, PathMacros& context, IProcessNotify* notify)
{
    auto& component = static_cast<Component&>(item);
    RegistryStore machine = context.Machine();
    if (CompareVersions(GetSharedFileVersion(machine, component.Name), component.Version) != kNotComparable) return -1;
    return notify ? notify->ReportError(InstallerText("VersionError"), false) : IProcessNotify::kAbort;
}

}  // namespace

// weakly_canonical resolves the part of a path that exists and keeps the rest, so folders not made
// yet can be checked too. With folder /opt/app and /opt/app/lib a link to /usr/lib, the target
// /opt/app/lib/x.so resolves to /usr/lib and gives false. A path that cannot be resolved counts as
// outside.
bool TargetInside(const std::string& target, const std::string& folder)
{
    std::error_code error;
    const fs::path root = fs::weakly_canonical(folder, error);
    if (error) return false;
    const fs::path where = fs::weakly_canonical(FolderOf(target), error);
    if (error) return false;
    const std::string r = root.string();
    const std::string w = where.string();
    return w == r || IsPathUnder(w, r);
}

int InstallableItem::ReportCopyError(const std::string& name, const std::string& reason, IProcessNotify* notify)
{
    // Without anyone to ask, a failed copy is a failure, never a success.
    if (!notify) return IProcessNotify::kAbort;
    // The answer becomes the item's result code, so kRetry here makes the calling loop copy the
    // item again.
    return notify->ReportError(FormatText(InstallerText("CopyFileError", true), name) + reason, false);
}

// source and target are joined to Name as they are, so both must end in a slash: "/opt/app/" gives
// "/opt/app/a.txt". All checks come before the extraction, so a refused item writes nothing.
int InstallableItem::CopyItem(PathMacros& context, InstallJournal& journal, const std::string& source,
                              const std::string& target, IProcessNotify* notify,
                              int (*checkVersion)(InstallableItem&, PathMacros&, IProcessNotify*))
{
    const std::string from = source + Name;
    const std::string to = target + Name;
    // Set before any check, so it is filled even when the copy is refused or skipped;
    // Component::Register works on this path.
    installedPath = to;
    if (notify) {
        notify->SetStatusText(StatusLine("Copy", Name, to));
        if (!description.empty()) notify->SetDescriptionText(ScriptText(description));
    }
    if (!IsSafeEntryName(Name) || !TargetInside(to, target)) return RefuseUnsafe(Name, notify);
    if (const int answer = checkVersion(*this, context, notify); answer >= 0) return answer;
    if (PathExists(to) && !Overwriter) return IProcessNotify::kIgnore;  // the existing file stays
    std::string reason;
    if (!context.ExtractPackageFile(to, from, reason)) return ReportCopyError(Name, reason, notify);
    // Reached only after a successful extraction, so a file that was skipped or failed never gets
    // an entry.
    if (NeedUnInstall) journal.Add<ActionFile>(to);
    return IProcessNotify::kDone;
}

int FileItem::Install(PathMacros& context, InstallJournal& journal, const std::string& source,
                      const std::string& target, IProcessNotify* notify)
{
    return CopyItem(context, journal, source, target, notify, NoVersionCheck);
}

int Component::Install(PathMacros& context, InstallJournal& journal, const std::string& source,
                       const std::string& target, IProcessNotify* notify)
{
    return CopyItem(context, journal, source, target, notify, ComponentVersionCheck);
}

// Must run after Install, which sets installedPath.
int Component::Register(PathMacros& context, InstallJournal& journal, IProcessNotify* notify)
{
    RegistryStore machine = context.Machine();
    const int kind = GetComponentKind(installedPath);
    // Read before UpdateSharedFileCount, which is handed the new version; the comparison needs the
    // one that stood before.
    const std::string recorded = GetSharedFileVersion(machine, Name);
    const int order = CompareVersions(recorded, Version);
    // Done ahead of the early return below, so the component is counted even when its registration
    // is skipped.
    UpdateSharedFileCount(machine, Name, installedPath, Version);
    if (!recorded.empty() && (order == kNewer || order == kNotComparable)) return IProcessNotify::kIgnore;
    bool inComPlus = false;
    // A COM+ application name takes precedence over NeedRegister: such a component is never
    // registered on its own. A library goes into the application; an executable with such a name
    // gets neither, and is journaled with inComPlus false.
    if (!NeedRegister || !ComPlusApp.empty()) {
        if (!ComPlusApp.empty() && kind == kLibrary) {
            EnsureComPlusApplication(machine, ComPlusApp, ComPlusAppLevel);
            InstallComPlusComponent(machine, ComPlusApp, installedPath);
            inComPlus = true;
        }
    } else if (kind == kExecutable || kind == kLibrary) {
        const bool registered = kind == kExecutable ? RegisterExeServer(machine, installedPath, IsService)
                                                    : RegisterDll(machine, installedPath) >= 0;
        if (!registered) {
            // The shared count has changed by now, so the component is journaled even though its
            // registration failed.
            if (NeedUnInstall) journal.Add<ActionComponent>(UnRegister, installedPath, Name, kind == kExecutable, false);
            const std::string text = FormatText(InstallerText("RegisterFileError"), installedPath);
            return notify ? notify->ReportError(text, false) : IProcessNotify::kAbort;
        }
    }
    if (NeedUnInstall) journal.Add<ActionComponent>(UnRegister, installedPath, Name, kind == kExecutable, inComPlus);
    return IProcessNotify::kDone;
}

// Adds regular files only, in the order readdir gives them. Empty folders leave no trace in the
// list, and a folder that cannot be opened adds nothing.
void DirectoryItem::ListFilesOnDisk(const std::string& folder, std::vector<std::string>& list)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = EnsureSlash(folder) + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;  // links are not followed
        if (S_ISDIR(st.st_mode))
            ListFilesOnDisk(path, list);
        else if (S_ISREG(st.st_mode))
            list.push_back(path);
    }
    ::closedir(dir);
}

void DirectoryItem::ListFiles(PathMacros& context, const std::string& folder, std::vector<std::string>& list) const
{
    if (!context.packed) {
        ListFilesOnDisk(folder, list);
        return;
    }
    // The loop below reads an entry before it moves on, so it needs at least one.
    if (context.archive.EntryCount() == 0) return;
    context.archive.GoToFirstFile();
    do {
        const std::string name = ToForwardSlashes(context.archive.CurrentName());
        if (name.empty() || name.back() == '/') continue;  // folder entries
        // Prefixed with programFolder so that archive entries look like paths on disk, and Install
        // can treat both kinds alike.
        const std::string path = context.programFolder + name;
        if (IsPathUnder(path, folder)) list.push_back(path);
    } while (context.archive.GoToNextFile());
}

// Uses the same listing as Install, which reports one progress step per file.
int DirectoryItem::CountFiles(PathMacros& context, const std::string& folder) const
{
    std::vector<std::string> list;
    ListFiles(context, EnsureSlash(folder) + Name, list);
    return static_cast<int>(list.size());
}

bool DirectoryItem::Install(PathMacros& context, InstallJournal& journal, const std::string& folder,
                            const std::string& target, IProcessNotify* notify)
{
    std::vector<std::string> files;
    ListFiles(context, folder, files);
    for (const std::string& file : files) {
        const std::string relative = MakeRelativePath(file, context.programFolder);
        const size_t slash = relative.find('/');
        // The first level is cut off, since target stands for it: "docs/en/a.txt" becomes
        // "en/a.txt" and lands in target/en/a.txt. A name without a slash is kept whole.
        const std::string below = slash == std::string::npos ? relative : relative.substr(slash + 1);
        const std::string to = EnsureSlash(target) + below;
        for (;;) {
            int result = IProcessNotify::kDone;
            // The shortened name is checked as well, because the cut can change its nature:
            // "docs//a" leaves "/a".
            if (!IsSafeEntryName(relative) || !IsSafeEntryName(below)) {
                result = RefuseUnsafe(relative, notify);
            } else {
                CreateDirectoriesJournaled(&journal, FolderOf(to));
                result = TargetInside(to, target) ? InstallFile(context, journal, file, to, notify)
                                                  : RefuseUnsafe(relative, notify);
            }
            const Next next = AfterResult(result, notify);
            if (next == Next::kStop) return false;
            if (next == Next::kGoOn) break;
        }
    }
    return true;
}

// Unlike CopyItem, this asks neither for a version nor for Overwriter, and journals every
// extracted file.
int DirectoryItem::InstallFile(PathMacros& context, InstallJournal& journal, const std::string& source,
                               const std::string& target, IProcessNotify* notify)
{
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole source is the name.
    const std::string name = source.substr(source.rfind('/') + 1);
    if (notify) notify->SetStatusText(StatusLine("Install", name, target));
    std::string reason;
    if (!context.ExtractPackageFile(target, source, reason)) return InstallableItem::ReportCopyError(name, reason, notify);
    journal.Add<ActionFile>(target);
    return IProcessNotify::kDone;
}

// Stopping undoes nothing here: items already installed stay, with their entries in the journal.
bool RunItemLoop(std::vector<InstallableItem*> items, PathMacros& context, InstallJournal& journal,
                 const std::string& source, const std::string& target, IProcessNotify* notify)
{
    for (InstallableItem* item : items) {
        for (;;) {
            const Next next = AfterResult(item->Install(context, journal, source, target, notify), notify);
            if (next == Next::kStop) return false;
            if (next == Next::kGoOn) break;
        }
    }
    return true;
}

}  // namespace iInstallStruct

namespace {

// Journaled before it is made, and only kept in the journal when this mkdir made it: a folder another
// program made since the installer looked (EEXIST) is not the install's to remove.
void MakeDirectory(InstallJournal* journal, const std::string& path, mode_t mode)
{
    if (!journal) {
        ::mkdir(path.c_str(), mode);
        return;
    }
    // Remembers where to cut back to: with 3 actions before, a failed mkdir drops the fourth and
    // leaves 3. If Add fails, mkdir is not tried at all.
    const size_t before = journal->Actions().size();
    if (!journal->Add<iInstallStruct::ActionDirectory>(path) || ::mkdir(path.c_str(), mode) != 0) journal->Truncate(before);
}

}  // namespace

bool CreateDirectoriesJournaled(InstallJournal* journal, const std::string& path, mode_t mode)
{
    std::string folder = path;
    // The root "/" keeps its slash, or it would become empty and be refused.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) return false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    // The search starts at 1 to pass over the leading slash: "/opt/app/lib" is handled as "/opt",
    // "/opt/app", then the whole path.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = slash == std::string::npos ? folder : folder.substr(0, slash);
        if (::lstat(prefix.c_str(), &st) != 0) MakeDirectory(journal, prefix, mode);  // a level that exists is not ours
        if (slash == std::string::npos) break;
    }
    // Failures of single levels are not reported on the way; this last look decides. A folder
    // another program made meanwhile counts as success, while a link in its place does not, as
    // lstat does not follow it.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
