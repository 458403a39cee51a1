#pragma once
// The machine operations that components, shortcuts and their undo perform. Linux has no COM+ catalog
// and no self-registration: registrations and COM+ applications become records in the registry store
// (below "SOFTWARE\orvantel"), so that they are counted, journaled and undone as the installer expects.
// Shortcuts are freedesktop .desktop files.

#include "installer/model/RegistryStore.h"

#include <string>
#include <vector>

class InstallJournal;
class FileBackups;
class PathMacros;

constexpr const char* kCommonKey = "SOFTWARE\\orvantel\\common";
constexpr const char* kRegistrationsKey = "SOFTWARE\\orvantel\\registrations";
constexpr const char* kComPlusKey = "SOFTWARE\\orvantel\\complus";
// The value of a shared-component key that counts the installed products using it.
constexpr const char* kReferenceValue = "reference";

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

// A launcher file "<folder>/<name>.desktop" running target with the arguments in working and showing
// the picture icon (none when empty); with isFolder, the folder "<folder>/<name>" instead (0 created,
// -1 not). A saved file is journaled; an existing file is kept in backups first (and the file written
// through them). Answers 0, or -1 when nothing could be written.
int CreateShellLink(InstallJournal* journal, const std::string& target, const std::string& arguments,
                    const std::string& folder, const std::string& working, const std::string& icon,
                    const std::string& name, bool isFolder, FileBackups* backups = nullptr);
// One argument of a .desktop Exec line, quoted as the Desktop Entry format asks.
std::string DesktopExecQuote(const std::string& argument);

// systemd and the units among files: stopped before their files go, and told to read its units again
// after units changed (both only where systemd runs).
void StopUnits(const PathMacros& context, const std::vector<std::string>& files);
void ReloadUnits(const PathMacros& context);
