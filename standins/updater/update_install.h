#pragma once
// The updater's work: the files the desktop unpacked into the update folder, named with their path
// codes in its Update.ini, replace the program folder's files all together or not at all.
//
// Path codes (the updater's own): 0 = a file of the program folder, 1 = a program of the program
// folder (made executable). Any other code refuses the whole update.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace updater {

struct update_file {
    std::string name;
    int path_code = 0;
};

constexpr int kPlainFile = 0;
constexpr int kProgramFile = 1;

// Update.ini of the folder: [Update] FileCount and [UpdateFile<n>] Name and Path for n = 1..FileCount.
// False, with the reason, for a missing file, an unknown path code or a name that is not a plain file
// name.
bool read_update_ini(const std::string& update_folder, std::vector<update_file>& files, std::string& error);

// Copies every file in beside its target first, then puts them in place one by one, keeping each old
// file until all are in; on any failure the old files come back and nothing new stays. False, with the
// reason, when the program folder was left as it was.
bool install(const std::string& update_folder, const std::string& program_folder,
             const std::vector<update_file>& files, std::string& error);

// True once the process has ended (or never existed); false when it still runs after limit.
bool wait_for_exit(pid_t pid, std::chrono::milliseconds limit);

}  // namespace updater
