/*
 * Collects the files and components the product's script would install, then looks for another
 * product that holds one of them: first in the machine registry's records, then in the journals of
 * the other products. The first match ends the search, and nothing is changed. Names are compared
 * as exact texts, so they have to be spelled here just as the install writes them.
 */
#include "installer/model/NameClashes.h"

#include "installer/model/InstallSequence.h"
#include "installer/model/JournalFolders.h"
#include "installer/model/SystemOperations.h"

#include <set>

using namespace iInstallStruct;

namespace {

// Two sets, so that a component whose name reads like a path is never taken for a file.
struct Names {
    std::set<std::string> files;
    std::set<std::string> components;
};

Names ScriptNames(const Product& product)
{
    const PathMacros& macros = product.macros;
    Names names;
    for (const Shortcut& shortcut : product.desktop.shortcuts)
        names.files.insert(LauncherPath(macros.Folders().desktop, macros.Expand(shortcut.Name)));
    for (const Folder& folder : product.folders)
        for (const Shortcut& shortcut : folder.shortcuts.shortcuts)
            names.files.insert(LauncherPath(EnsureSlash(macros.Folders().programs) + macros.Expand(folder.Name),
                                            macros.Expand(shortcut.Name)));
    for (const Service& service : product.services.services) names.files.insert(service.UnitPath(macros));
    for (const auto& group : product.fileGroups)
        for (const auto& component : group->components) names.components.insert(component->Name);
    return names;
}

// Of the names products share, each is counted and stays while any holds it.
bool IsSharedName(const std::string& name) { return name == kUninstaller || name == kUrlProtocol || name == kPathList; }

}  // namespace

std::optional<NameClash> FindNameClash(const Product& product)
{
    const Names own = ScriptNames(product);
    // A run of another product notes its launchers and units before it writes them: held by the record
    // even where that run's journal cannot be read.
    RegistryStore machine(product.macros.MachineFile());
    for (const std::string& file : own.files) {
        // An empty holder means that no product is on record for the file; the product's own name
        // is let through, so that it can be installed again over itself.
        const std::string holder = FileHolder(machine, file);
        if (!holder.empty() && holder != product.Name && holder != kOlderProduct) return NameClash{file, holder};
    }
    // The journal lies at state folder/product/file, so the state folder is two levels up from it.
    const std::string state = FolderOf(FolderOf(product.macros.JournalPath()));
    for (const std::string& other : JournalProducts(state)) {
        // The older product is replaced by any install.
        if (other == product.Name || other == kOlderProduct) continue;
        const std::string path = product.macros.JournalPathFor(other);
        InstallJournal journal;
        std::string ignored;
        // A journal that is missing or cannot be read is passed over, not taken as a clash, so
        // that one damaged journal does not block every install.
        if (path.empty() || !PathExists(path) || !journal.Load(path, ignored)) continue;
        for (const auto& action : journal.Actions()) {
            if (const auto* file = dynamic_cast<const ActionFile*>(action.get()); file && own.files.count(file->path))
                return NameClash{file->path, other};
            // Shared names are left out before the sets are compared: otherwise a second product
            // that registers the uninstaller would be refused because the first one did too.
            const auto* component = dynamic_cast<const ActionComponent*>(action.get());
            if (component && !IsSharedName(component->name) && own.components.count(component->name))
                return NameClash{component->name, other};
        }
    }
    return std::nullopt;
}
