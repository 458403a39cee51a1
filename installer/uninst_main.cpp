// uninst: takes an installed product off the machine by undoing its journal, newest change first. It
// asks first and says what it did, in message boxes on a display, else on the terminal.
//   uninst [--yes] <journal>

#include "installer/DisplayTexts.h"
#include "installer/model/InstallSequence.h"
#include "installer/model/InstallTexts.h"
#include "installer/model/JournalFolders.h"
#include "installer/model/SetupLock.h"
#include "installer/ui/UninstallTalk.h"

#include "platform/qt/display_opens.h"
#include "service/foundation/file_version.h"
#include "service/foundation/program_arguments.h"

#include <QApplication>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

ORVANTEL_FILE_VERSION_MARKER;

namespace {

constexpr const char* kYesOption = "--yes";

constexpr const char* kUsage =
    "usage: uninst [--yes] JOURNAL\n"
    "Takes an installed product off the machine by undoing its install journal (uninst.al), newest\n"
    "change first. It asks first and then says what it did: in message boxes on a display, else on the\n"
    "terminal (the answer read from standard input; anything but y or yes keeps the product).\n"
    "  --yes       remove without asking and without windows; only what could not be removed is said\n"
    "              (on standard error)\n"
    "  -h, --help  this text\n"
    "  --version   the program's version\n";

struct Command {
    bool yes = false;
    std::string journal;
};

// -h, --help and --version are answered, and a wrong command line refused, before anything is undone.
// Returns the exit status when the program is to end now, -1 when it is to go on with command.
int AnsweredArguments(int argc, char** argv, Command& command)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && quorvex::AnswerHelpOrVersion(first, "uninst", kUsage)) return 0;
    command.yes = first == kYesOption;
    const int journalAt = command.yes ? 2 : 1;
    command.journal = argc > journalAt ? argv[journalAt] : "";
    if (argc != journalAt + 1 || command.journal.empty()) {
        std::cerr << "uninst: takes one argument, the install journal (see --help)\n";
        return quorvex::kBadArguments;
    }
    if (command.journal[0] == '-') {
        std::cerr << "uninst: unknown option " << command.journal << " (see --help)\n";
        return quorvex::kBadArguments;
    }
    return -1;
}

// The installer keeps a product's journal in a folder named after the product.
std::string ProductOf(const std::string& journal)
{
    return std::filesystem::path(journal).parent_path().filename().string();
}

bool Missing(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Nothing of the product can be there: the folder of its journal and of its dead runs' journals is
// missing, and no dead run left a stand-in for it.
bool NothingThere(const std::string& journal)
{
    return Missing(FolderOf(journal)) && !StandInsOnTheWay(journal);
}

// The locks of what the uninstall writes: the state folder its journal lies in, and the registry's.
std::vector<std::string> LockPaths(const std::string& journal)
{
    SystemFolders folders = SystemFolders::FromEnvironment(IsMachineJournal(journal));
    folders.windows = FolderOf(FolderOf(journal));
    return SetupLock::PathsFor(folders);
}

}  // namespace

int main(int argc, char** argv)
{
    Command command;
    const int answered = AnsweredArguments(argc, argv, command);
    if (answered >= 0) return answered;
    LoadBuiltInTexts();
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(command.journal, error);
    const std::string journal = error ? command.journal : absolute.string();
    // Without a display it can open (none named, one that is not there, one that does not answer, another
    // user's) it asks on the terminal; so it does, started again without one, when Qt's start there
    // does not come back. Nothing is changed before.
    uid_t server = 0;
    const platform::display_answer display = command.yes ? platform::display_answer::fails : platform::display_opens(&server);
    if (display == platform::display_answer::silent || display == platform::display_answer::foreign)
        std::cerr << "uninst: " << DisplayRefusal("", display, server) << std::endl;
    const bool windows = display == platform::display_answer::opens;
    int qtArgc = 1;
    std::unique_ptr<QApplication> app;
    if (windows) {
        const std::string stalled = DisplayStalled("");
        platform::start_display_bounded([&] { app = std::make_unique<QApplication>(qtArgc, argv); },  // the arguments are uninst's own
                                        [&] {
                                            std::cerr << "uninst: " << stalled << std::endl;
                                            platform::restart_without_display(argv);
                                            ::_exit(1);
                                        });
    }
    UninstallTalk talk(windows, ProductOf(journal), std::cin, std::cout, std::cerr);
    if (NothingThere(journal)) {
        talk.SayNotInstalled({});
        return 0;
    }
    // An Installer and an uninst write the same target, registry file and journal: one at a time.
    const SetupLock lock(LockPaths(journal));
    if (lock.Busy()) {
        talk.SayAnotherSetupRuns();
        return 1;
    }
    if (!lock.Held()) {
        talk.SayNoLock(lock.Failure());
        return 1;
    }
    if (!command.yes && !talk.AskToRemove()) {
        talk.SayRefused();
        return 1;
    }
    const Removal removal = talk.WhileRemoving([&] { return Uninstall(journal); });
    RegistryStore user(PathMacros(SystemFolders::FromEnvironment(IsMachineJournal(journal))).UserFile());
    const std::vector<std::string> notes = LinesToTell(removal.runs, user);
    if (removal.notInstalled) {
        talk.SayNotInstalled(notes);
        return 0;
    }
    if (!removal.failures.empty()) {
        talk.SayNotRemoved(removal.failures, notes);
        return 1;
    }
    talk.SayRemoved(notes, command.yes);
    return 0;
}
