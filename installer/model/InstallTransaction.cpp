// The install as one change of the machine: the journal on the disk from the first change, the moment
// the install stands, the rollback, earlier installations replaced, and what a dead installer left.

#include "installer/model/FolderNotes.h"
#include "installer/model/InstallSequence.h"

#include "installer/model/InstallTexts.h"
#include "installer/model/ItemInstall.h"
#include "installer/model/JournalFolders.h"
#include "installer/model/LinkRuns.h"
#include "installer/model/MimeApps.h"
#include "installer/model/NameClashes.h"
#include "installer/model/RunNumbers.h"
#include "installer/model/RunStamps.h"
#include "installer/model/ShellAndServices.h"
#include "installer/model/SystemOperations.h"

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace iInstallStruct;

namespace {

constexpr const char* kPendingSuffix = ".pending";
constexpr const char* kDoneSuffix = ".done";
constexpr const char* kRemovingSuffix = ".removing";

// The journals of every product beside the one at journalPath, that one first.
std::vector<std::string> JournalsBeside(const std::string& journalPath)
{
    const std::string state = FolderOf(FolderOf(journalPath));
    std::vector<std::string> journals{journalPath};
    for (const std::string& product : JournalProducts(state)) {
        const std::string journal = state + "/" + product + "/" + PathMacros::GetJournalFileName();
        if (journal != journalPath) journals.push_back(journal);
    }
    return journals;
}

// Whether a run of the journal died unfinished (or is at work).
bool Unfinished(const std::string& journal)
{
    for (const char* suffix : {kPendingSuffix, kDoneSuffix, kRemovingSuffix})
        if (PathExists(journal + suffix)) return true;
    return false;
}

// Whether a dead run of a product beside the journal may keep folders: one unfinished, or one that died
// making or taking away its journal's folders. The journal's own product counts unless skipOwn.
bool RunsWait(const std::string& journalPath, bool skipOwn)
{
    const std::vector<std::string> journals = JournalsBeside(journalPath);
    const auto waits = [](const std::string& journal) { return Unfinished(journal) || StandInsOnTheWay(journal); };
    return std::any_of(journals.begin() + (skipOwn ? 1 : 0), journals.end(), waits);
}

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

// The product a journal file belongs to: the name of its folder in the state folder.
std::string ProductOf(const std::string& journalFile)
{
    const std::string folder = FolderOf(journalFile);
    const std::string state = FolderOf(folder);
    return folder.size() > state.size() ? folder.substr(state.size() + 1) : std::string();
}

bool IsRegistryAction(const Action& action)
{
    return dynamic_cast<const ActionRegister*>(&action) || dynamic_cast<const ActionComponent*>(&action);
}

// An earlier installer set the whole registry file aside in its running journal, and undid its keys and
// components as well; this one journals each value it changes instead.
bool KeepsRegistryWhole(const InstallJournal& journal, const std::string& registry)
{
    for (const auto& action : journal.Actions())
        if (const auto* backup = dynamic_cast<const ActionBackup*>(action.get()); backup && backup->path == registry)
            return true;
    return false;
}

// A folder of the registry file that the undone run made and that the file keeps: the installed products
// whose journals can be read take it over, so that whichever goes last removes it. With none of those
// it is noted like any folder left to others (a dead run's records keep the file).
void HandFolderOn(RegistryStore& machine, const std::string& file, const std::string& product, const std::string& folder)
{
    if (!PathExists(folder)) return;
    bool installed = false;
    for (const std::string& name : machine.SubKeys(kProductsKey)) {
        if (name == product || !machine.GetString(std::string(kProductsKey) + "\\" + name, "path")) continue;
        const std::string journalPath = FolderOf(FolderOf(file)) + "/" + name + "/" + PathMacros::GetJournalFileName();
        InstallJournal journal;
        std::string error;
        if (file.empty() || !journal.Load(journalPath, error)) continue;
        installed = true;
        const auto same = [&](const auto& action) {
            const auto* made = dynamic_cast<const ActionDirectory*>(action.get());
            return made && made->path == folder;
        };
        if (std::any_of(journal.Actions().begin(), journal.Actions().end(), same)) continue;
        std::vector<std::unique_ptr<Action>> taken;
        taken.push_back(std::make_unique<ActionDirectory>(folder));
        journal.Prepend(std::move(taken));
        journal.Save(journalPath, error);
    }
    if (!installed) LeaveFolder(machine, folder);
}

// Whether the run's last save of journaled values was made is told by its stamp, which the undo's own
// saves change: so each note the stamp tells of is marked first, made or not.
void SettleNotes(InstallJournal& journal, const RegistryStore& machine, const std::string& run)
{
    const std::optional<std::string> stamp = RunStamp(machine, run);
    for (size_t at = 0; at < journal.Actions().size(); ++at) {
        auto* note = dynamic_cast<ActionRegistryValue*>(journal.Actions()[at].get());
        if (!note || note->stamp.empty() || (note->status & (ActionRegistryValue::kMade | ActionRegistryValue::kNotMade)))
            continue;
        note->status |= stamp == note->stamp ? ActionRegistryValue::kMade : ActionRegistryValue::kNotMade;
        journal.RewriteInPlace(at);
    }
}

bool HoldsNotes(const InstallJournal& journal)
{
    const auto note = [](const auto& action) { return dynamic_cast<const ActionRegistryValue*>(action.get()) != nullptr; };
    return std::any_of(journal.Actions().begin(), journal.Actions().end(), note);
}

// The registry keys whose values the journal notes, but for writes it knows were never made.
std::set<std::string> NotedKeys(const InstallJournal& journal)
{
    std::set<std::string> keys;
    for (const auto& action : journal.Actions())
        if (const auto* value = dynamic_cast<const ActionRegistryValue*>(action.get());
            value && !(value->status & ActionRegistryValue::kNotMade))
            keys.insert(value->key);
    return keys;
}

// Undoes a journal newest first, each action taken off its file once it is undone, so that a run that
// dies part-way is taken up where it stopped: the registry changes of the undo under way are journaled
// above its action first, and a later run takes those back, then undoes that action again. Last the file
// goes, and with it the folders it made to hold it; before it, the names products share are settled.
// Of a running install's journal (a rollback) the registry values are taken back one by one, not by its
// keys and components.
void UndoFromNewest(InstallJournal& journal, const std::string& file, const std::string& registry, bool rollback,
                    std::vector<std::string>& problems)
{
    const std::string product = ProductOf(file);
    const std::string run = RunStampName(file);
    SettleNotes(journal, RegistryStore(registry), run);
    const std::set<std::string> notedKeys = NotedKeys(journal);
    std::set<std::string> valuesTakenBack;
    const bool byValues = rollback && !KeepsRegistryWhole(journal, registry);
    bool fileKept = true;
    while (!journal.Actions().empty()) {
        const size_t top = journal.Actions().size() - 1;
        const Action& action = *journal.Actions()[top];
        if (HoldsJournalFile(action, file)) break;
        if (!(byValues && IsRegistryAction(action))) {
            FileBackups changes;
            changes.Attach(journal.FileFailed() ? nullptr : &journal, ActionRegistryValue::kOfAnUndo);
            RegistryStore machine(registry, &changes);
            std::string error;
            bool undone = action.Undo({&machine, &valuesTakenBack, rollback, product, &notedKeys}, error);
            // A file that cannot take the notes any more: undone without them.
            if (!undone && journal.FileFailed()) {
                changes.Attach(nullptr);
                undone = action.Undo({&machine, nullptr, rollback, product, &notedKeys}, error);
            }
            if (!undone) problems.push_back(error);
        }
        // A folder the registry file keeps is handed on before the action leaves the file: a run killed
        // after that would not know of it.
        if (const auto* folder = dynamic_cast<const ActionDirectory*>(&action); folder && IsPathUnder(registry, folder->path)) {
            RegistryStore machine(registry);
            HandFolderOn(machine, file, product, folder->path);
        }
        // A file that cannot take it names more than is left: a later run undoes that again.
        if (!journal.Truncate(top) && fileKept) {
            fileKept = false;
            problems.push_back("cannot write " + file);
        }
        // The stamp tells of notes only: with none left it goes, and keeps no registry file (nor its
        // folder) while the rest is undone.
        if (!file.empty() && fileKept && !HoldsNotes(journal)) ForgetRunStamp(registry, run);
    }
    // Below the folders that hold the file nothing is expected; anything there is undone all the same.
    RegistryStore machine(registry);
    for (auto it = journal.Actions().rbegin(); it != journal.Actions().rend(); ++it) {
        std::string error;
        if (!HoldsJournalFile(**it, file) && !(byValues && IsRegistryAction(**it)) &&
            !(*it)->Undo({&machine, &valuesTakenBack, rollback, product, &notedKeys}, error))
            problems.push_back(error);
    }
    // Also of a run killed just before it took the stamp away (unless the file could not be cut: a
    // later run undoes its notes again).
    if (!file.empty() && fileKept) ForgetRunStamp(registry, run);
    SettleSharedNames(machine);
    if (file.empty()) return;
    // Folders of the journal that others' files keep go with the last of those.
    for (const std::string& folder : FoldersHeldByOthers(journal, file))
        if (!HoldsOnlySharedNames(machine, folder)) LeaveFolder(machine, folder);
    // Folders another product's dead run may keep stay noted for its undo.
    const bool othersWait = RunsWait(FolderOf(file) + "/" + PathMacros::GetJournalFileName(), true);
    // While the file is there, so that a run killed on the way is finished by the next one; the notes of
    // the folders that hold the file can go only after it.
    RemoveEmptyLeftFolders(machine);
    ForgetLeftFoldersOfNoOne(machine, othersWait, file);
    RemoveJournalFile(journal, file);
    RemoveEmptyLeftFolders(machine);
    ForgetLeftFoldersOfNoOne(machine, othersWait);
}

// Undoes the to-do journal of an uninstall, its units stopped first.
void RunRemoval(InstallJournal& todo, const std::string& file, PathMacros& context, std::vector<std::string>& problems)
{
    std::vector<std::string> files;
    for (const auto& action : todo.Actions())
        if (const auto* installed = dynamic_cast<const ActionFile*>(action.get())) files.push_back(installed->path);
    StopUnits(context, files);
    UndoFromNewest(todo, file, context.MachineFile(), false, problems);
    ReloadUnits(context);
}

// A launcher whose command runs the uninstaller: the menu's entry that uninstalls the product.
bool RunsUninstaller(const std::string& path, const std::string& uninstaller)
{
    const std::string suffix = ".desktop";
    std::string text;
    if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        platform::read_file(path, text) != 0)
        return false;
    const std::string exec = "\nExec=" + DesktopExecQuote(uninstaller);
    const size_t at = text.find(exec);
    const size_t end = at + exec.size();
    return at != std::string::npos && (end == text.size() || text[end] == ' ' || text[end] == '\n');
}

// The changes that let the product's uninstall be started again: the uninstaller with its count and
// its folders, the uninstall entry and the folders of the registry file that hold both, and the menu
// entry that runs it with its folders.
std::vector<bool> StartTheUninstall(const std::vector<std::unique_ptr<Action>>& actions, const std::string& registry)
{
    std::string uninstaller;
    for (const auto& action : actions) {
        const auto* component = dynamic_cast<const ActionComponent*>(action.get());
        if (component && component->name == kUninstaller) uninstaller = component->file;
    }
    std::vector<std::string> files{registry};
    if (!uninstaller.empty()) files.push_back(uninstaller);
    for (const auto& action : actions) {
        const auto* file = dynamic_cast<const ActionFile*>(action.get());
        if (file && !uninstaller.empty() && RunsUninstaller(file->path, uninstaller)) files.push_back(file->path);
    }
    const auto holds = [&](const std::string& folder) {
        const auto under = [&](const std::string& file) { return IsPathUnder(file, folder); };
        return std::any_of(files.begin(), files.end(), under);
    };
    std::vector<bool> marks;
    for (const auto& action : actions) {
        bool mark = false;
        if (const auto* file = dynamic_cast<const ActionFile*>(action.get()))
            mark = std::find(files.begin(), files.end(), file->path) != files.end();
        else if (const auto* component = dynamic_cast<const ActionComponent*>(action.get()))
            mark = component->name == kUninstaller;
        else if (const auto* key = dynamic_cast<const ActionRegister*>(action.get()))
            mark = key->parent == kUninstallKey;
        else if (const auto* folder = dynamic_cast<const ActionDirectory*>(action.get()))
            mark = holds(folder->path);
        marks.push_back(mark);
    }
    return marks;
}

// The uninstall's own journal takes the place of the product's: the same actions, with the folders that
// hold it first and then what starts the uninstall (undone last), so that whenever a run dies, the
// menu's entry or the uninstall entry's command finishes the job. Once it is on the disk the product's
// journal goes, and from then on a later uninstaller or installer finishes what this one began.
bool StartRemoval(const std::string& journalPath, const std::string& registry, InstallJournal& todo,
                  std::vector<std::string>& problems)
{
    InstallJournal journal;
    std::string error;
    if (!journal.Load(journalPath, error)) {
        problems.push_back(error);
        return false;
    }
    const std::string removing = journalPath + kRemovingSuffix;
    std::vector<std::unique_ptr<Action>> actions = journal.Take();
    const std::vector<bool> startsTheUninstall = StartTheUninstall(actions, registry);
    todo.Add<ActionRun>(NextRunNumber(removing));
    std::vector<int> ranks;
    for (size_t at = 0; at < actions.size(); ++at)
        ranks.push_back(HoldsJournalFile(*actions[at], removing) ? 0 : startsTheUninstall[at] ? 1 : 2);
    for (const int first : {0, 1, 2})
        for (size_t at = 0; at < actions.size(); ++at)
            if (ranks[at] == first) todo.Append(std::move(actions[at]));
    if (!todo.OpenFile(removing, error)) {
        problems.push_back(error);
        return false;
    }
    if (::unlink(journalPath.c_str()) != 0 && errno != ENOENT) {
        problems.push_back("cannot remove " + journalPath + ": " + std::strerror(errno));
        todo.CloseFile();
        ::unlink(removing.c_str());
        return false;
    }
    SyncFolder(FolderOf(journalPath));
    return true;
}

bool IsEmptyFile(const std::string& file)
{
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// The journal's file comes first: from here on every change is on the disk before it is made.
bool BeginJournal(Model& model, std::vector<std::string>& problems)
{
    PathMacros& macros = model.product.macros;
    const std::string path = macros.JournalPath();
    if (path.empty()) {
        problems.push_back("the product name \"" + model.product.Name + "\" cannot name a folder");
        return false;
    }
    std::string error;
    const std::string pending = path + kPendingSuffix;
    if (!OpenJournalFile(model.journal, pending, NextRunNumber(pending), error)) {
        problems.push_back(error);
        return false;
    }
    // From here each value of the registry file is journaled as the install changes it.
    macros.backups.Attach(&model.journal);
    const std::string hive = macros.MachineFile();
    if (!CreateDirectoriesJournaled(&model.journal, FolderOf(hive))) {
        problems.push_back("cannot write " + hive);
        return false;
    }
    return true;
}

// The finished install's journal: every change but the set-aside copies and the registry values (its
// keys and components say what an uninstall takes away), with the journal file last.
void MakeFinishedJournal(const InstallJournal& running, const std::string& path, InstallJournal& finished)
{
    std::string ignored;
    InstallJournal all;
    all.Deserialize(running.Serialize(), ignored);
    for (auto& action : all.Take()) {
        if (dynamic_cast<const ActionBackup*>(action.get()) || dynamic_cast<const ActionRegistryValue*>(action.get()) ||
            dynamic_cast<const ActionRun*>(action.get()))
            continue;
        // Ours already: what it replaced comes from the earlier installation's journal, or there was none.
        if (auto* mime = dynamic_cast<ActionMimeDefault*>(action.get()); mime && mime->earlier == mime->handler)
            mime->earlier.clear();
        finished.Append(std::move(action));
    }
    finished.Add<ActionFile>(path);
}

// The folders other installed products made that hold files of this install go into its journal too.
void ShareOtherProductsFolders(Product& product, RegistryStore& machine, InstallJournal& finished)
{
    for (const std::string& name : machine.SubKeys(kProductsKey)) {
        const bool installed = machine.GetString(std::string(kProductsKey) + "\\" + name, "path").has_value();
        if (name == product.Name || name == kOlderProduct || !installed) continue;
        OldInstallation other;
        if (other.Load(product.macros, name)) other.ShareFolders(finished, product.macros.MachineFile());
    }
}

// An upgrade found the links' handler its own already: the user's handler it carried over is the one the
// shared record keeps for the last product to give back.
bool KeepUsersHandler(const InstallJournal& finished, RegistryStore& machine)
{
    const std::string record = std::string(kCommonKey) + "\\" + kUrlProtocol;
    if (!machine.KeyExists(record) || machine.GetString(record, kEarlierHandlerValue)) return true;
    for (const auto& action : finished.Actions())
        if (const auto* mime = dynamic_cast<const ActionMimeDefault*>(action.get());
            mime && mime->type == kUrlMimeType && !mime->earlier.empty())
            return machine.SetString(record, kEarlierHandlerValue, mime->earlier);
    return true;
}

bool Commit(Model& model, std::vector<std::string>& problems)
{
    PathMacros& macros = model.product.macros;
    RegistryStore machine = macros.Machine();
    const UndoEnvironment env{&machine, nullptr, false, model.product.Name};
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
    older.CarryOver(finished);
    ShareOtherProductsFolders(model.product, machine, finished);
    // The older product's hold of the links passes to the product that replaces it.
    if (!KeepUsersHandler(finished, machine) || (older.Loaded() && !PassLinkRuns(machine, kOlderProduct, model.product.Name))) {
        problems.push_back(unsaved);
        return false;
    }
    older.RemoveExcept(finished, macros, model.journal, env);
    earlier.RemoveExcept(finished, macros, model.journal, env);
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
    ForgetRunStamp(macros.MachineFile(), RunStampName(pending));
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
    macros.backups.Attach(nullptr);  // the undo is not journaled
    UndoFromNewest(model.journal, model.journal.FilePath(), macros.MachineFile(), true, problems);
    model.journal.CloseFile();
    model.journal.Clear();
    model.product.services.Reload(macros);
}

}  // namespace

bool OldInstallation::Load(PathMacros& context, const std::string& name)
{
    const std::string path = context.JournalPathFor(name);
    std::string error;
    name_ = name;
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
                                                       InstallJournal& running, const UndoEnvironment& env) const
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
            if (env.machine && SharedFileInUse(*env.machine, file->path)) continue;
            if (!context.backups.Keep(file->path))
                failures.push_back("cannot remove " + file->path);
            else if (env.machine)
                LetGoFile(*env.machine, file->path, name_);
            continue;
        }
        if (const auto* mime = dynamic_cast<const ActionMimeDefault*>(&action)) {
            std::string text;
            if (platform::read_file(mime->list, text) != 0 || MimeDefault(text, mime->type) != mime->handler) continue;
            // Journaled the other way round first: a rollback puts the old product's handler back.
            if (!running.Add<ActionMimeDefault>(mime->list, mime->type, mime->handler, mime->earlier)) {
                failures.push_back("cannot change " + mime->list);
                continue;
            }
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
            if (before && mime && mime->earlier.empty() && Identity(*mime) == Identity(*before) &&
                mime->handler == before->handler && before->earlier != mime->handler)
                mime->earlier = before->earlier;
        }
    }
    kept.Prepend(std::move(folders));
}

void OldInstallation::ShareFolders(InstallJournal& kept, const std::string& registry) const
{
    if (!loaded_) return;
    const std::set<std::string> known = Identities(kept);
    std::vector<std::string> files{registry};
    for (const auto& action : kept.Actions())
        if (const auto* file = dynamic_cast<const ActionFile*>(action.get())) files.push_back(file->path);
    std::vector<std::unique_ptr<Action>> folders;
    for (const auto& action : journal_.Actions()) {
        const auto* folder = dynamic_cast<const ActionDirectory*>(action.get());
        const auto holds = [&](const std::string& file) { return IsPathUnder(file, folder->path); };
        if (folder && !known.count(Identity(*folder)) && std::any_of(files.begin(), files.end(), holds))
            folders.push_back(std::make_unique<ActionDirectory>(folder->path));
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

namespace {

// Whether this setup can read every journal file a dead run left; else run says why not.
bool Readable(const std::vector<std::string>& files, DeadRun& run)
{
    for (const std::string& file : files) {
        InstallJournal journal;
        std::string ignored;
        if (PathExists(file) && !IsEmptyFile(file) && !journal.Load(file, ignored)) {
            ExplainLeftAlone(file, run);
            return false;
        }
    }
    return true;
}

// True when the folder of the run's file cannot be looked into: whether a run is there cannot be known.
bool Hidden(const std::string& file)
{
    struct stat st {};
    return ::lstat(file.c_str(), &st) != 0 && errno == EACCES;
}

// What a dead run of one product left beside its journal: see ResolveUnfinished. own: the product whose
// journal the setup was given; the problems of any other product become one line about it.
bool ResolveProduct(const std::string& journalPath, PathMacros& context, bool own, Resolution& resolution)
{
    const std::string pending = journalPath + kPendingSuffix;
    const std::string done = journalPath + kDoneSuffix;
    const std::string removing = journalPath + kRemovingSuffix;
    for (const std::string& file : {pending, removing}) {
        if (JournalInUse(file)) {
            resolution.problems.push_back(file + " is in use by another installer");
            return false;
        }
    }
    DeadRun run;
    run.product = ProductOf(journalPath);
    if (Hidden(pending)) {
        ExplainLeftAlone(pending, run);
        if (own)
            resolution.problems.push_back(DeadRunText(run));  // this product's uninstall cannot know either
        else
            resolution.runs.push_back(run);
        return true;
    }
    if (!own && !Readable({done, pending, removing}, run)) {
        resolution.runs.push_back(run);
        return true;
    }
    std::vector<std::string> problems;
    bool standIns = false;
    if (!RemoveDeadStandIns({pending, removing}, problems, standIns)) {
        resolution.problems.insert(resolution.problems.end(), problems.begin(), problems.end());
        return false;
    }
    if (own) resolution.found = standIns || PathExists(pending) || PathExists(removing);
    RegistryStore machine(context.MachineFile());
    machine.RemoveLeftovers();  // a dead writer's lock would hold up every undo
    bool changed = false;  // something the person is told of
    std::string error;
    if (::access(done.c_str(), F_OK) == 0) {
        InstallJournal finished;
        if (finished.Load(done, error)) {
            FileBackups::Discard(finished);
            ForgetRunStamp(machine.File(), RunStampName(pending));
            ::unlink(done.c_str());
            run.outcome = DeadRun::kInstallFinished;
            changed = true;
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
        // Undone from the file, so that a run that dies in turn leaves what is still to undo.
        if (loaded) running.Reopen(pending, error);
        if (loaded || !running.Actions().empty()) UndoFromNewest(running, pending, machine.File(), true, problems);
        run.outcome = DeadRun::kInstallUndone;
        changed = true;
    }
    if (::access(removing.c_str(), F_OK) == 0) {
        InstallJournal todo;
        if (::access(journalPath.c_str(), F_OK) == 0) {
            ::unlink(removing.c_str());  // the uninstall never began: the product's journal is whole
        } else if (todo.Load(removing, error) && todo.Reopen(removing, error)) {
            RunRemoval(todo, removing, context, problems);
            run.outcome = DeadRun::kRemovalFinished;
            changed = true;
        } else {
            problems.push_back(error);
        }
    }
    run.installed = PathExists(journalPath);
    if (own) {
        resolution.problems.insert(resolution.problems.end(), problems.begin(), problems.end());
    } else if (!problems.empty()) {
        run.outcome = DeadRun::kNotFinished;
        changed = true;
    }
    if (changed) resolution.runs.push_back(run);
    return true;
}

// The journals beside the one at journalPath, the dead run that began last first: runs take turns under
// the setup lock, so a later run began after an earlier one died, and is undone before it (what it set
// aside of the earlier run's must not come back after that run's undo).
std::vector<std::string> NewestRunFirst(std::vector<std::string> journals)
{
    return ::NewestRunFirst(std::move(journals), {kPendingSuffix, kDoneSuffix, kRemovingSuffix});
}

}  // namespace

Resolution ResolveUnfinished(const std::string& journalPath, PathMacros& context)
{
    Resolution resolution;
    if (journalPath.empty()) return resolution;
    for (const std::string& journal : NewestRunFirst(JournalsBeside(journalPath)))
        resolution.alone = ResolveProduct(journal, context, journal == journalPath, resolution) && resolution.alone;
    // A run killed just after its journal went leaves the notes of the folders that held it, and no
    // journal that would finish them.
    RegistryStore machine(context.MachineFile());
    ForgetLeftFoldersOfNoOne(machine, RunsWait(journalPath, false));
    return resolution;
}

Resolution StartSetup(Model& model)
{
    PathMacros& macros = model.product.macros;
    Resolution resolution = ResolveUnfinished(macros.JournalPath(), macros);
    if (resolution.alone) model.product.PutBackUninstaller();
    return resolution;
}

bool LeftUnfinished(const std::string& journalPath)
{
    if (journalPath.empty()) return false;
    const std::vector<std::string> journals = JournalsBeside(journalPath);
    return std::any_of(journals.begin(), journals.end(), Unfinished);
}

std::vector<std::string> EndInstallJournal(Model& model, bool success)
{
    std::vector<std::string> problems;
    model.installed = success && Commit(model, problems);
    if (!model.installed) RollBack(model, problems);
    model.product.macros.backups.Attach(nullptr);
    return problems;
}

bool RunInstall(Model& model, IProcessNotify& notify)
{
    Product& product = model.product;
    PathMacros& macros = product.macros;
    RegistryStore machine = macros.Machine();
    const UndoEnvironment env{&machine, nullptr, false, product.Name};
    model.installed = false;
    // Every product's dead run first, the older product's included: none acts while another's waits.
    const Resolution resolution = ResolveUnfinished(macros.JournalPath(), macros);
    const bool alone = resolution.alone;
    std::vector<std::string> problems = resolution.problems;
    const std::optional<NameClash> clash = alone ? FindNameClash(product) : std::nullopt;
    if (clash) problems.push_back(FormatText(FormatText(InstallerText("NameClashError"), clash->name), clash->product));
    if (!alone || clash || !BeginJournal(model, problems)) {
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

Removal Uninstall(const std::string& journalPath)
{
    const bool systemWide = IsMachineJournal(journalPath);
    PathMacros context(SystemFolders::FromEnvironment(systemWide));
    Removal removal;
    Resolution resolution = ResolveUnfinished(journalPath, context);
    removal.failures = std::move(resolution.problems);
    removal.runs = std::move(resolution.runs);
    if (!resolution.alone) return removal;
    if (!PathExists(journalPath)) {
        // Nothing is left to uninstall: the product was not there, or a dead run of it was just ended.
        removal.notInstalled = !resolution.found && removal.failures.empty();
        return removal;
    }
    InstallJournal todo;
    if (StartRemoval(journalPath, context.MachineFile(), todo, removal.failures))
        RunRemoval(todo, journalPath + kRemovingSuffix, context, removal.failures);
    return removal;
}
