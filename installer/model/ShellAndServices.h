#pragma once
// The launchers and service units a script asks for, written through the install's journal and backups.

#include <string>
#include <vector>

class InstallJournal;
class FileBackups;
class PathMacros;

// A launcher file "<folder>/<name>.desktop" running target with the arguments in working and showing
// the picture icon (none when empty); with isFolder, the folder "<folder>/<name>" instead (0 created,
// -1 not). A saved file is journaled; an existing file is kept in backups first (and the file written
// through them). Answers 0, or -1 when nothing could be written.
int CreateShellLink(InstallJournal* journal, const std::string& target, const std::string& arguments,
                    const std::string& folder, const std::string& working, const std::string& icon,
                    const std::string& name, bool isFolder, FileBackups* backups = nullptr);

// systemd and the units among files: stopped before their files go, and told to read its units again
// after units changed (both only where systemd runs).
void StopUnits(const PathMacros& context, const std::vector<std::string>& files);
void ReloadUnits(const PathMacros& context);
