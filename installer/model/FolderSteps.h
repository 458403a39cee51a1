#pragma once
// The file system steps every part of the installer's model takes, below all of them: they call nothing
// of the model.

#include <string>
#include <sys/types.h>

std::string FolderOf(const std::string& path);  // up to the last '/', without it
bool PathExists(const std::string& path);
// The file that path names: the one a link there points to (a file kept elsewhere, as dotfiles often
// are), else path itself. Written by a new file renamed over it, a linked file keeps its link.
std::string LinkedFile(const std::string& path);
// Syncs a folder, so that the names created, renamed or removed in it are on the disk.
bool SyncFolder(const std::string& folder);
// rename(2) that never replaces what stands at to.
int RenameNoReplace(const std::string& from, const std::string& to);
// True when the folder holds one entry, name.
bool HoldsOnly(const std::string& folder, const std::string& name);
// The name of a user, for telling the person; the number when it has none.
std::string UserName(uid_t uid);
