// uninst: takes an installed product off the machine by undoing its journal, newest change first.
//   uninst <journal>

#include "installer/model/InstallSequence.h"
#include "installer/model/SetupLock.h"
#include "service/foundation/file_version.h"
#include "service/foundation/program_arguments.h"

#include <iostream>
#include <string>

ORVANTEL_FILE_VERSION_MARKER;

namespace {

constexpr const char* kUsage =
    "usage: uninst JOURNAL\n"
    "Takes an installed product off the machine by undoing its install journal (uninst.al), newest\n"
    "change first.\n"
    "  -h, --help  this text\n"
    "  --version   the program's version\n";

// -h, --help and --version are answered, and a wrong command line refused, before anything is undone.
// Returns the exit status when the program is to end now, -1 when it is to go on.
int AnsweredArguments(int argc, char** argv)
{
    const std::string argument = argc == 2 ? argv[1] : "";
    if (quorvex::AnswerHelpOrVersion(argument, "uninst", kUsage)) return 0;
    if (argc != 2 || argument.empty()) {
        std::cerr << "uninst: takes one argument, the install journal (see --help)\n";
        return quorvex::kBadArguments;
    }
    if (argument[0] == '-') {
        std::cerr << "uninst: unknown option " << argument << " (see --help)\n";
        return quorvex::kBadArguments;
    }
    return -1;
}

// An Installer and an uninst write the same target, registry file and journal: one at a time.
int SayAnotherSetupRuns()
{
    std::cerr << "uninst: another setup or uninstall is already running; try again once it has ended\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int answered = AnsweredArguments(argc, argv);
    if (answered >= 0) return answered;
    const SetupLock lock(SetupLock::PathForJournal(argv[1]));
    if (lock.Busy()) return SayAnotherSetupRuns();
    const std::vector<std::string> failures = Uninstall(argv[1]);
    for (const std::string& failure : failures) std::cerr << "uninst: " << failure << std::endl;
    return failures.empty() ? 0 : 1;
}
