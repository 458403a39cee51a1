// Update Update <desktop pid> <update folder> <program folder>: the updater the desktop starts after
// it unpacked an update. It waits for the desktop to end, puts the update's files in place (all or
// none), and starts the desktop again: the new version, or the old one when anything failed.
// Exit status 0 when the update is in, 1 when the old version was kept, 2 for a wrong command line.

#include "platform/process.h"
#include "service/foundation/file_version.h"
#include "standins/updater/update_install.h"

#include <cstdlib>
#include <iostream>
#include <string>

ORVANTEL_FILE_VERSION_MARKER;

namespace {

constexpr const char* kVerb = "Update";
constexpr const char* kDesktop = "Tambra_Client";
// The desktop ends at once after starting us; one that is still there after this never will.
constexpr std::chrono::seconds kDesktopEndLimit{60};

std::string without_trailing_slash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

void restart_desktop(const std::string& program_folder)
{
    const std::string desktop = program_folder + "/" + kDesktop;
    if (platform::spawn(desktop, {desktop}, platform::environment_with({})) < 0)
        std::cerr << "Update: cannot start " << desktop << "\n";
}

}  // namespace

int main(int argc, char** argv)
{
    const long pid = argc == 5 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (argc != 5 || std::string(argv[1]) != kVerb || pid <= 0 || argv[3][0] != '/' || argv[4][0] != '/') {
        std::cerr << "usage: Update Update DESKTOP_PID UPDATE_FOLDER PROGRAM_FOLDER (folders absolute)\n";
        return 2;
    }
    const std::string update_folder = without_trailing_slash(argv[3]);
    const std::string program_folder = without_trailing_slash(argv[4]);
    if (!updater::wait_for_exit(static_cast<pid_t>(pid), kDesktopEndLimit)) {
        std::cerr << "Update: the desktop (" << pid << ") did not end; nothing was changed\n";
        return 1;
    }
    std::vector<updater::update_file> files;
    std::string error;
    const bool installed = updater::read_update_ini(update_folder, files, error) &&
                           updater::install(update_folder, program_folder, files, error);
    if (installed) std::cerr << "Update: " << files.size() << " files installed into " << program_folder << "\n";
    else std::cerr << "Update: the update was not installed, the old version stays: " << error << "\n";
    restart_desktop(program_folder);
    return installed ? 0 : 1;
}
