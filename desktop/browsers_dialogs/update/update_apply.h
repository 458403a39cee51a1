#pragma once
// Hands a downloaded update package over to the updater: the signature over the whole package is
// checked first, then the package is unpacked into the update folder with "Update.ini", the updater
// it brings replaces the program folder's and is started with " Update <pid> <update folder>
// <program folder>". The caller ends the desktop once the updater runs.

#include <string>
#include <sys/types.h>

namespace update_apply {

constexpr const char* kUpdaterName = "Update";
constexpr const char* kUpdaterVerb = "Update";
// The language key (section "CUpdateDownPage") of an updater that could not be started.
constexpr const char* kUpdaterNotStarted = "STRING_UPDATER_NOT_STARTED";

// A new folder of this user's only, <cache>/Orvantel/update-XXXXXX, where <cache> is
// $XDG_CACHE_HOME or $HOME/.cache. Empty when it cannot be made.
std::string InitUpdateTempDir();

struct request {
    std::string packagePath;    // the downloaded package, inside workFolder
    std::string signature;      // the package's detached signature as downloaded
    std::string publicKey;      // [Update] PublicKey
    std::string workFolder;     // the folder of InitUpdateTempDir
    std::string programFolder;  // with its trailing "/"
    bool resetRegistry = false;
    pid_t desktop = 0;
};

struct outcome {
    // Empty when the updater runs; else the language key of section "CUpdateDownPage" to show.
    std::string failure;
    pid_t updater = -1;
};

// The folder the package's files go to, below the work folder.
std::string UpdateFolder(const std::string& workFolder);

outcome Apply(const request& r);

}  // namespace update_apply
