#pragma once
// Where the programs keep their files. Paths are joined with '/' and have no trailing separator.

#include <string>
#include <sys/types.h>

namespace platform {

// $ORVANTEL_COMMON_DOCUMENTS, else $XDG_DOCUMENTS_DIR, else <home>/Documents, where home is $HOME or
// the user's home in the password database; empty when none is known.
std::string common_documents_dir();

// The common documents folder followed by "/Orvantel". Throws std::runtime_error when that folder is
// unknown, so that start-up fails with a clear error.
std::string data_dir();

// The folder of the running program file; empty when it cannot be read.
std::string program_dir();

// $XDG_RUNTIME_DIR, else "orvantel-<user id>" in $TMPDIR or "/tmp": a folder of this user's own, as
// names in a shared folder can be taken first by another user.
std::string runtime_dir();

// Whether files may be made in the runtime folder: $XDG_RUNTIME_DIR as the system made it, or our
// own folder, made with mode 0700 when missing and refused unless it is a folder (not a link) of this
// user that no one else may enter.
bool runtime_dir_ready();

// The home of the effective user in the password database, whatever $HOME says: the same in every
// session of the user (desktop, su -, ssh, cron). Empty when the user has none.
std::string account_home();

// The name of the user in the password database; empty when it has none.
std::string user_name(uid_t user);

// The folder a file lies in: the path up to its last '/'.
std::string folder_of(const std::string& path);

// Creates the folder and every missing folder above it with the given mode. True when the folder exists
// afterwards.
bool create_directories(const std::string& path, mode_t mode);

// Makes the folder (private) when it is missing. 0 when it is a folder this user can make files in,
// else the errno that says why not (EACCES: another user's, or not writable; ENOTDIR: not a folder).
int writable_folder(const std::string& path);

// The data folder holds phone numbers and names: only its owner may enter it.
constexpr mode_t kPrivateDirMode = 0700;

}  // namespace platform
