// uninst: takes an installed product off the machine by undoing its journal, newest change first.
//   uninst <journal>

#include "installer/model/InstallSequence.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: uninst <journal file>" << std::endl;
        return 2;
    }
    const std::vector<std::string> failures = Uninstall(argv[1]);
    for (const std::string& failure : failures) std::cerr << "uninst: " << failure << std::endl;
    return failures.empty() ? 0 : 1;
}
