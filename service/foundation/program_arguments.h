#pragma once
// What every program answers on its command line before it does anything else: -h and --help its
// usage, --version its name and version; and the exit status of a command line it refuses.

#include "service/foundation/file_version.h"

#include <iostream>
#include <string>

namespace quorvex {

constexpr int kBadArguments = 2;

// True when the argument asked for the usage or the version, which is then on standard output.
inline bool AnswerHelpOrVersion(const std::string& argument, const char* program, const char* usage)
{
    if (argument == "--help" || argument == "-h") {
        std::cout << usage << std::flush;
        return true;
    }
    if (argument == "--version") {
        std::cout << program << ' ' << ORVANTEL_FILE_VERSION << std::endl;
        return true;
    }
    return false;
}

}  // namespace quorvex
