#pragma once
// The folders runs made that others' files kept when the runs were undone: noted in the registry file,
// which they are records of, and taken away by a later undo once they are empty.

#include "installer/model/RegistryStore.h"

#include <string>
#include <vector>

// A folder a run made that still held others' files when the run was undone: noted here, one sub-key per
// folder, and taken away by the end of a later undo once it is empty, whoever's files went last.
constexpr const char* kLeftFoldersKey = "SOFTWARE\\orvantel\\folders";
void LeaveFolder(RegistryStore& machine, const std::string& path);
// The folders noted, deepest first, each byte for byte as LeaveFolder was given it.
std::vector<std::string> LeftFolders(const RegistryStore& machine);
// The left folders that are empty now go, the deepest first; one that still holds files stays noted.
void RemoveEmptyLeftFolders(RegistryStore& machine);
// Once the registry file holds nothing but these notes and no dead run waits (runsWait false), no
// product is left to empty the folders: the notes go (the file with them), and so does each folder that
// is empty; those of the folders that hold still (a file that goes later) stay noted.
void ForgetLeftFoldersOfNoOne(RegistryStore& machine, bool runsWait, const std::string& still = {});
