#pragma once
// The whole install as the progress page starts it, and what the page does with the journal at its end.

#include "installer/model/InstallModel.h"

#include <string>
#include <vector>

// An earlier installation of a product, read from its journal before the new install starts and removed
// only once the new one succeeded: what the new install put in the same places stays.
class OldInstallation {
public:
    bool Load(PathMacros& context, const std::string& name);
    // Takes back the earlier shared-component counts (registry records only, restored on rollback).
    std::vector<std::string> ReleaseComponents(const iInstallStruct::UndoEnvironment& env) const;
    std::vector<std::string> RemoveExcept(const InstallJournal& kept, const iInstallStruct::UndoEnvironment& env) const;
    // Folders the earlier installation created that are still in use go into the new journal, so that
    // uninstalling the new one removes them.
    void CarryOverFolders(InstallJournal& kept) const;
    bool Loaded() const { return loaded_; }

private:
    InstallJournal journal_;
    bool loaded_ = false;
};

// Runs the install: old journals read, services of the script stopped, the uninstaller added, the
// product installed (the notifier's EndInstall keeps or undoes the journal), then on success the old
// installations removed and the services created. True on success.
bool RunInstall(iInstallStruct::Model& model, IProcessNotify& notify);

// EndInstall's work on the journal. Success: the journal (with itself as the last action) is saved in the
// product's state folder and replaced files are dropped. Failure: everything journaled is undone,
// replaced files and the registry come back. Answers what could not be done.
std::vector<std::string> EndInstallJournal(iInstallStruct::Model& model, bool success);
