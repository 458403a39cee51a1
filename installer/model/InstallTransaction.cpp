// The install as one change of the machine: the journal on the disk from the first change, the moment
// the install stands, the rollback, earlier installations replaced, and what a dead installer left.

#include "installer/model/InstallSequence.h"

#include "installer/model/InstallTexts.h"
#include "installer/model/ItemInstall.h"
#include "installer/model/SystemOperations.h"

#include "platform/folders.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace iInstallStruct;

namespace {

constexpr const char* kOlderProduct = "Brenmoor";
constexpr const char* kPendingSuffix = ".pending";
constexpr const char* kDoneSuffix = ".done";

std::string Identity(const Action& action)
{
    if (auto* a = dynamic_cast<const ActionFile*>(&action)) return "F" + a->path;
    if (auto* a = dynamic_cast<const ActionDirectory*>(&action)) return "D" + a->path;
    if (auto* a = dynamic_cast<const ActionRegister*>(&action)) return "R" + a->parent + "\\" + a->sub;
    if (auto* a = dynamic_cast<const ActionMimeDefault*>(&action)) return "M" + a->list + "\n" + a->type;
    return {};
}

std::set<std::string> Identities(const InstallJournal& journal)
{
    std::set<std::string> identities;
    for (const auto& action : journal.Actions()) identities.insert(Identity(*action));
    return identities;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) { to.insert(to.end(), more.begin(), more.end()); }

// Undoes a running install's journal, then takes its file away and with it the folders that held it.
void UndoPending(const InstallJournal& journal, const std::string& file, const UndoEnvironment& env,
                 std::vector<std::string>& problems)
{
    Append(problems, journal.UndoAll(env));
    if (file.empty()) return;
    ::unlink(file.c_str());
    for (auto it = journal.Actions().rbegin(); it != journal.Actions().rend(); ++it) {
        std::string ignored;
        if (dynamic_cast<const ActionDirectory*>(it->get())) (*it)->Undo(env, ignored);
    }
    SyncFolder(FolderOf(file));
}

// The journal's folders are made before the journal that records them can be written: a first install
// that died in between leaves them empty, with no journal to name them, as far as it got.
void RemoveEmptyFoldersUp(std::string folder)
{
    while (!folder.empty() && (::rmdir(folder.c_str()) == 0 || errno == ENOENT)) folder = FolderOf(folder);
}

// True while another installer holds the journal file open.
bool InUse(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

bool IsEmptyFile(const std::string& file)
{
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// The journal's file and the hive's copy come first: from here on every change is on the disk before it
// is made. The state folders are made just before the journal that records them.
bool BeginJournal(Model& model, std::vector<std::string>& problems)
{
    PathMacros& macros = model.product.macros;
    const std::string path = macros.JournalPath();
    if (path.empty()) {
        problems.push_back("the product name \"" + model.product.Name + "\" cannot name a folder");
        return false;
    }
    std::string error;
    const std::string hive = macros.Machine().File();
    CreateDirectoriesJournaled(&model.journal, FolderOf(path), platform::kPrivateDirMode);
    if (!model.journal.OpenFile(path + kPendingSuffix, error)) {
        problems.push_back(error);
        return false;
    }
    macros.backups.Attach(&model.journal);
    if (!CreateDirectoriesJournaled(&model.journal, FolderOf(hive)) || !macros.backups.KeepCopy(hive)) {
        problems.push_back("cannot write " + hive);
        return false;
    }
    return true;
}

// The finished install's journal: every change but the set-aside copies, with the journal file last.
void MakeFinishedJournal(const InstallJournal& running, const std::string& path, InstallJournal& finished)
{
    std::string ignored;
    InstallJournal all;
    all.Deserialize(running.Serialize(), ignored);
    for (auto& action : all.Take())
        if (!dynamic_cast<const ActionBackup*>(action.get())) finished.Append(std::move(action));
    finished.Add<ActionFile>(path);
}

bool Commit(Model& model, std::vector<std::string>& problems)
{
    PathMacros& macros = model.product.macros;
    RegistryStore machine = macros.Machine();
    const UndoEnvironment env{&machine};
    const std::string path = macros.JournalPath();
    const std::string pending = model.journal.FilePath();
    const std::string unsaved = FormatText(InstallerText("FinishStepError"), path);
    if (pending.empty() || model.journal.FileFailed()) {
        problems.push_back(unsaved);
        return false;
    }
    InstallJournal finished;
    MakeFinishedJournal(model.journal, path, finished);
    OldInstallation older;
    OldInstallation earlier;
    older.Load(macros, kOlderProduct);
    earlier.Load(macros, model.product.Name);
    earlier.CarryOver(finished);
    older.RemoveExcept(finished, macros, env);
    earlier.RemoveExcept(finished, macros, env);
    if (!macros.backups.Write(path, finished.Serialize(), 0600) || model.journal.FileFailed() || !SyncFolder(FolderOf(path))) {
        problems.push_back(unsaved);
        return false;
    }
    // The moment the install stands: from here a later run finishes it instead of rolling it back.
    const std::string done = path + kDoneSuffix;
    if (std::rename(pending.c_str(), done.c_str()) != 0) {
        problems.push_back(unsaved);
        return false;
    }
    SyncFolder(FolderOf(path));
    model.journal.CloseFile();
    FileBackups::Discard(model.journal);
    ::unlink(done.c_str());
    older.RemoveEmptyFolders(model.journal);
    earlier.RemoveEmptyFolders(model.journal);
    return true;
}

void RollBack(Model& model, std::vector<std::string>& problems)
{
    PathMacros& macros = model.product.macros;
    RegistryStore machine = macros.Machine();
    UndoPending(model.journal, model.journal.FilePath(), UndoEnvironment{&machine}, problems);
    model.journal.CloseFile();
    model.journal.Clear();
    model.product.services.Reload(macros);
}

}  // namespace

bool OldInstallation::Load(PathMacros& context, const std::string& name)
{
    const std::string path = context.JournalPathFor(name);
    std::string error;
    loaded_ = !path.empty() && ::access(path.c_str(), F_OK) == 0 && journal_.Load(path, error);
    return loaded_;
}

std::vector<std::string> OldInstallation::ReleaseComponents(const UndoEnvironment& env) const
{
    std::vector<std::string> failures;
    if (!loaded_) return failures;
    for (auto it = journal_.Actions().rbegin(); it != journal_.Actions().rend(); ++it) {
        std::string error;
        if (dynamic_cast<const ActionComponent*>(it->get()) && !(*it)->Undo(env, error)) failures.push_back(error);
    }
    return failures;
}

std::vector<std::string> OldInstallation::RemoveExcept(const InstallJournal& kept, PathMacros& context,
                                                       const UndoEnvironment& env) const
{
    std::vector<std::string> failures;
    if (!loaded_) return failures;
    const std::set<std::string> keep = Identities(kept);
    for (auto it = journal_.Actions().rbegin(); it != journal_.Actions().rend(); ++it) {
        const Action& action = **it;
        const std::string identity = Identity(action);
        // Components went before the install; folders go once it stands.
        if (identity.empty() || keep.count(identity) || dynamic_cast<const ActionDirectory*>(&action)) continue;
        std::string error;
        if (const auto* file = dynamic_cast<const ActionFile*>(&action)) {
            if ((!env.machine || !SharedFileInUse(*env.machine, file->path)) && !context.backups.Keep(file->path))
                failures.push_back("cannot remove " + file->path);
            continue;
        }
        if (const auto* mime = dynamic_cast<const ActionMimeDefault*>(&action); mime && !context.backups.KeepCopy(mime->list)) {
            failures.push_back("cannot change " + mime->list);
            continue;
        }
        if (!action.Undo(env, error)) failures.push_back(error);
    }
    return failures;
}

void OldInstallation::CarryOver(InstallJournal& kept) const
{
    if (!loaded_) return;
    const std::set<std::string> known = Identities(kept);
    std::vector<std::unique_ptr<Action>> folders;
    for (const auto& action : journal_.Actions()) {
        const auto* folder = dynamic_cast<const ActionDirectory*>(action.get());
        struct stat st {};
        if (folder && !known.count(Identity(*folder)) && ::lstat(folder->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            folders.push_back(std::make_unique<ActionDirectory>(folder->path));
        const auto* before = dynamic_cast<const ActionMimeDefault*>(action.get());
        for (const auto& now : kept.Actions()) {
            auto* mime = dynamic_cast<ActionMimeDefault*>(now.get());
            if (before && mime && mime->earlier.empty() && Identity(*mime) == Identity(*before) && mime->handler == before->handler)
                mime->earlier = before->earlier;
        }
    }
    kept.Prepend(std::move(folders));
}

void OldInstallation::RemoveEmptyFolders(const InstallJournal& installed) const
{
    if (!loaded_) return;
    const std::set<std::string> own = Identities(installed);
    for (auto it = journal_.Actions().rbegin(); it != journal_.Actions().rend(); ++it) {
        std::string ignored;
        if (dynamic_cast<const ActionDirectory*>(it->get()) && !own.count(Identity(**it))) (*it)->Undo({}, ignored);
    }
}

bool ResolveUnfinished(const std::string& journalPath, const UndoEnvironment& env, std::vector<std::string>& problems)
{
    if (journalPath.empty()) return true;
    const std::string pending = journalPath + kPendingSuffix;
    const std::string done = journalPath + kDoneSuffix;
    if (InUse(pending)) {
        problems.push_back(pending + " is in use by another installer");
        return false;
    }
    if (env.machine) env.machine->RemoveLeftovers();  // a dead writer's lock would hold up every undo
    std::string error;
    if (::access(done.c_str(), F_OK) == 0) {
        InstallJournal finished;
        if (finished.Load(done, error)) {
            FileBackups::Discard(finished);
            ::unlink(done.c_str());
        } else {
            problems.push_back(error);
        }
    }
    if (IsEmptyFile(pending)) {
        ::unlink(pending.c_str());  // it died before its first write
    } else if (::access(pending.c_str(), F_OK) == 0) {
        InstallJournal running;
        // A file cut short still holds whole actions up to the cut: those are undone.
        const bool loaded = running.Load(pending, error);
        if (!loaded) problems.push_back(error);
        if (loaded || !running.Actions().empty()) UndoPending(running, pending, env, problems);
    }
    if (::access(journalPath.c_str(), F_OK) != 0) RemoveEmptyFoldersUp(FolderOf(journalPath));
    return true;
}

std::vector<std::string> EndInstallJournal(Model& model, bool success)
{
    std::vector<std::string> problems;
    model.installed = success && Commit(model, problems);
    if (!model.installed) RollBack(model, problems);
    return problems;
}

bool RunInstall(Model& model, IProcessNotify& notify)
{
    Product& product = model.product;
    PathMacros& macros = product.macros;
    RegistryStore machine = macros.Machine();
    const UndoEnvironment env{&machine};
    model.installed = false;
    std::vector<std::string> problems;
    bool alone = true;
    for (const std::string& name : {std::string(kOlderProduct), product.Name})
        alone = ResolveUnfinished(macros.JournalPathFor(name), env, problems) && alone;
    if (!alone || !BeginJournal(model, problems)) {
        std::string text;
        for (const std::string& problem : problems) text += problem + "\n";
        notify.ReportError(text, true);
        notify.EndInstall(false);
        return false;
    }
    OldInstallation older;
    OldInstallation earlier;
    older.Load(macros, kOlderProduct);
    earlier.Load(macros, product.Name);
    older.ReleaseComponents(env);
    earlier.ReleaseComponents(env);
    product.RemoveServices();
    product.InstallUninstaller();
    product.Install(model.journal, &notify);
    // Started only once the install stands: a rollback would take their files away.
    if (model.installed) product.runApplications.RunAll(macros);
    return model.installed;
}

std::vector<std::string> Uninstall(const std::string& journalPath)
{
    const bool systemWide = IsPathUnder(journalPath, SystemFolders::FromEnvironment(true).windows);
    const PathMacros context(SystemFolders::FromEnvironment(systemWide));
    RegistryStore machine = context.Machine();
    const UndoEnvironment env{&machine};
    std::vector<std::string> problems;
    const bool unfinished = ::access((journalPath + kPendingSuffix).c_str(), F_OK) == 0;
    if (!ResolveUnfinished(journalPath, env, problems)) return problems;
    // A first install that died leaves nothing to uninstall once it is undone.
    if (unfinished && ::access(journalPath.c_str(), F_OK) != 0) return problems;
    InstallJournal journal;
    std::string error;
    if (!journal.Load(journalPath, error)) {
        problems.push_back(error);
        return problems;
    }
    std::vector<std::string> files;
    for (const auto& action : journal.Actions())
        if (const auto* file = dynamic_cast<const ActionFile*>(action.get())) files.push_back(file->path);
    StopUnits(context, files);
    Append(problems, journal.UndoAll(env));
    ReloadUnits(context);
    return problems;
}
