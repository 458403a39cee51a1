#pragma once
// The machine operations that components, shortcuts and their undo perform. Linux has no COM+ catalog
// and no self-registration: registrations and COM+ applications become records in the registry store
// (below "SOFTWARE\orvantel"), so that they are counted, journaled and undone as the installer expects.
// Shortcuts are freedesktop .desktop files.

#include "installer/model/RegistryStore.h"
#include "installer/model/SharedRecords.h"

#include <string>
#include <vector>

constexpr const char* kRegistrationsKey = "SOFTWARE\\orvantel\\registrations";
constexpr const char* kComPlusKey = "SOFTWARE\\orvantel\\complus";

enum ComponentKind { kExecutable = 0, kLibrary = 1, kOtherFile = 2 };
enum VersionOrder { kOlder = 0, kNewer = 1, kEqual = 2, kNotComparable = 3 };

int GetComponentKind(const std::string& path);
int CompareVersions(const std::string& a, const std::string& b);

std::string GetSharedFileVersion(RegistryStore& machine, const std::string& name);
bool UpdateSharedFileCount(RegistryStore& machine, const std::string& name, const std::string& path,
                           const std::string& version);
// True while a shared-component record that names this file still counts a user of it.
bool SharedFileInUse(RegistryStore& machine, const std::string& path);

// Registration records. RegisterDll answers 0 (the codes of the registration call: 1 for a library
// without an entry point, negative on failure).
int RegisterDll(RegistryStore& machine, const std::string& path);
int UnregisterDll(RegistryStore& machine, const std::string& path);
bool RegisterExeServer(RegistryStore& machine, const std::string& path, bool isService);
bool UnregisterExeServer(RegistryStore& machine, const std::string& path);

void EnsureComPlusApplication(RegistryStore& machine, const std::string& name, const std::string& level);
void InstallComPlusComponent(RegistryStore& machine, const std::string& application, const std::string& dll);
bool FindComPlusComponent(RegistryStore& machine, const std::string& application, const std::string& dll);
void RemoveComPlusComponent(RegistryStore& machine, const std::string& dll);

// The file of the launcher name in folder: "<folder>/<name>.desktop", the suffix added when missing.
std::string LauncherPath(const std::string& folder, const std::string& name);
// The name a launcher named name shows: without its ".desktop".
std::string LauncherShownName(const std::string& name);
// One argument of a .desktop Exec line, quoted as the Desktop Entry format asks.
std::string DesktopExecQuote(const std::string& argument);

// A registry key of the link protocol: its values, and the (parent, sub-key) pairs a journal names it by.
struct RegistryEntry {
    std::string key;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::pair<std::string, std::string>> journaled;
};
std::vector<RegistryEntry> UrlProtocolEntries(const std::string& handler);
// The launcher that hands a link to the handler program.
std::string UrlHandlerLauncher(const std::string& handler);
// The folder list of a product in target.
std::string PathListText(const std::string& target);

// True while the record of a shared name counts a product or a product's key notes it (the uninstaller:
// a product's uninstall entry names it); for the links,
// while a run holds them (by their count, in records without the runs).
bool SharedNameHeld(RegistryStore& machine, const std::string& name);
// True while a product's uninstall entry starts the uninstaller at path.
bool UninstallerStartedByAnEntry(RegistryStore& machine, const std::string& path);
// True while the key of another product than product notes the shared name (of the uninstaller: its
// uninstall entry names it).
bool SharedNameNotedByAnother(RegistryStore& machine, const std::string& name, const std::string& product);
// The shared name whose file path is, by the place every product gives that file; empty: none.
std::string SharedNameOfFile(const std::string& path);
// True for a key that the link protocol writes.
bool IsUrlProtocolKey(const std::string& key);
// Takes a shared name that no product holds any more away with its record, and gives back the user's
// handler the record keeps; false when there is no record that names the installer's own file.
bool ReleaseSharedName(RegistryStore& machine, const std::string& name);
// Settles the shared names once products have left: a name that a record still counts but that points
// at no product holding it is handed to one that does; a name that no product counts any more (a dead
// install rolled back after the other product's uninstall) goes with its record, and the user's own
// handler goes back into its list. The shared uninstaller goes the same way, with its folder. A record whose
// paths do not name the installer's own files steers nothing, and goes once no product counts it. The
// folders left to whoever empties them go once they are empty.
void SettleSharedNames(RegistryStore& machine);

// Launchers and units are each product's own: a run notes each file in this record (the file's path,
// the product) before it writes it, so that a later install sees who holds the name even where that
// run's journal cannot be read, and an undo leaves a file that another product holds to it.
constexpr const char* kHeldFilesKey = "SOFTWARE\\orvantel\\files";
// The product the record names as the file's holder; empty when none.
std::string FileHolder(RegistryStore& machine, const std::string& path);
bool HoldFile(RegistryStore& machine, const std::string& path, const std::string& product);
// True when the record names another product than product as the file's holder.
bool FileHeldByAnother(RegistryStore& machine, const std::string& path, const std::string& product);
// The record of the file goes, when it names product.
void LetGoFile(RegistryStore& machine, const std::string& path, const std::string& product);

// True when all the folder holds is the files of shared names still held (and the uninstaller's
// folder): their last holder takes those away.
bool HoldsOnlySharedNames(RegistryStore& machine, const std::string& folder);
