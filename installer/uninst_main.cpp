// uninst: takes an installed product off the machine by undoing its journal, newest change first.
//   uninst <journal>

#include "installer/model/InstallJournal.h"
#include "installer/model/PathMacros.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: uninst <journal file>" << std::endl;
        return 2;
    }
    InstallJournal journal;
    std::string error;
    if (!journal.Load(argv[1], error)) {
        std::cerr << "uninst: " << error << std::endl;
        return 1;
    }
    RegistryStore machine = PathMacros().Machine();
    const std::vector<std::string> failures = journal.UndoAll(iInstallStruct::UndoEnvironment{&machine});
    for (const std::string& failure : failures) std::cerr << "uninst: " << failure << std::endl;
    return failures.empty() ? 0 : 1;
}
