#pragma once
// The whole install as the progress page starts it, and what the page does with the journal at its end.
//
// The running install's journal is written through to "uninst.al.pending" beside the product's journal,
// each change on the disk before it is made; files replaced or changed are set aside in it. Of the files
// others write too, the registry file and the user's "mimeapps.list", only each value or line the
// install changes is noted, so that an undo takes back those and leaves the rest as it is then. At the
// end the finished journal is saved, and renaming the pending one to "uninst.al.done" is the moment the
// install stands: the set-aside copies are then dropped and that file goes. A later run of the
// installer or the uninstaller finds what a dead one left: a pending journal is rolled back, a done one
// finished, and so is what a dead uninstaller began.

#include "installer/model/DeadRuns.h"
#include "installer/model/InstallModel.h"

#include <string>
#include <vector>

// The older product an install of any product replaces.
constexpr const char* kOlderProduct = "Brenmoor";

// An earlier installation of a product, read from its journal. What the new install no longer has is
// taken away when the new one ends, set aside in its journal like a replaced file.
class OldInstallation {
public:
    bool Load(PathMacros& context, const std::string& name);
    // Takes back the earlier shared-component counts (registry records, restored on rollback).
    std::vector<std::string> ReleaseComponents(const iInstallStruct::UndoEnvironment& env) const;
    // Undoes what the new install no longer has, each change journaled in running first.
    std::vector<std::string> RemoveExcept(const InstallJournal& kept, PathMacros& context, InstallJournal& running,
                                          const iInstallStruct::UndoEnvironment& env) const;
    // Folders the earlier installation created that are still in use go into the new journal, so that
    // uninstalling the new one removes them; so does the handler it replaced as a default.
    void CarryOver(InstallJournal& kept) const;
    // Of another product still installed: the folders it made that hold files of the new install (the
    // registry file among them) go into the new journal too, so that whichever of the two goes last
    // removes them.
    void ShareFolders(InstallJournal& kept, const std::string& registry) const;
    // After the new install stands: its folders that the new one does not use and that are empty go.
    void RemoveEmptyFolders(const InstallJournal& installed) const;
    bool Loaded() const { return loaded_; }

private:
    InstallJournal journal_;
    std::string name_;
    bool loaded_ = false;
};

// Runs the install: what a dead installer left finished or undone, the journal started, old journals
// read, services of the script stopped, the uninstaller added, the product installed (the notifier's
// EndInstall keeps or undoes the journal), then the programs of the script started. True when the
// install stands.
bool RunInstall(iInstallStruct::Model& model, IProcessNotify& notify);

// EndInstall's work on the journal. Success: what earlier installations no longer need is taken away,
// the journal (with itself as the last action) is saved in the product's state folder and the set-aside
// copies are dropped. Failure, or a journal that cannot be saved: everything journaled is undone. Sets
// model.installed and answers what could not be done.
std::vector<std::string> EndInstallJournal(iInstallStruct::Model& model, bool success);

// What finishing the dead runs beside a journal did: the problems of the journal's own product, and a
// line's worth for each product whose run was met.
struct Resolution {
    bool alone = true;  // false: an installer or uninstaller still runs there
    std::vector<std::string> problems;
    std::vector<DeadRun> runs;
    bool found = false;  // something was left of the journal's own product
};

// Rolls back what a dead installer left beside the journal at journalPath and finishes what a dead
// uninstaller began, with their registry leftovers and the folders they were making or taking away for
// the journal; and the same for every other product whose journal lies in the same state folder, so
// that no product changes the machine while another's dead run waits (an undo then finds the shared
// records as the dead run left them). Another product's run this setup cannot read (another user's, in a
// folder others can write, or a newer setup's) is left as it is and holds no setup back: the person is
// told which and what to do.
Resolution ResolveUnfinished(const std::string& journalPath, PathMacros& context);

// What a setup does first, before its wizard: ResolveUnfinished beside its product's journal, then, with
// no other setup at work, the shared uninstaller put back where an installed product's entry starts it.
Resolution StartSetup(iInstallStruct::Model& model);

// Whether a dead installer or uninstaller left a journal of its own beside the journal at journalPath or
// that of another product in the same state folder: then ResolveUnfinished has work to do.
bool LeftUnfinished(const std::string& journalPath);

// What an uninstall did: the product was not there to remove, or what could not be removed, and what
// finishing the dead runs did on the way.
struct Removal {
    bool notInstalled = false;
    std::vector<std::string> failures;
    std::vector<DeadRun> runs;
};

// Takes the product of the journal at journalPath off the machine, newest change first, after finishing
// or undoing what a dead installer or uninstaller left beside it. The uninstall is journaled too: its
// to-do, "uninst.al.removing", takes the journal's place and loses each action once it is undone, so a
// later uninstaller or installer finishes what a dead one began. A journal in the machine's state folder
// belongs to a system-wide install.
Removal Uninstall(const std::string& journalPath);
