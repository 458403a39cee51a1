#pragma once
// What every program answers on its command line before it does anything else: -h and --help its
// usage, --version its name and version; and the exit status of a command line it refuses.

#include "service/foundation/file_version.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quorvex {

constexpr int kBadArguments = 2;

// True when the argument asked for the usage or the version, which is then on standard output. An
// answer that cannot be written (standard output full or closed) ends the program at once with
// status 1 and the reason on standard error, as the C library's tools do: a caller that reads the
// answer must not take nothing for it.
inline bool AnswerHelpOrVersion(const std::string& argument, const char* program, const char* usage)
{
    std::string answer;
    if (argument == "--help" || argument == "-h") {
        answer = usage;
    } else if (argument == "--version") {
        answer = std::string(program) + ' ' + ORVANTEL_FILE_VERSION + '\n';
    } else {
        return false;
    }
    if (std::fwrite(answer.data(), 1, answer.size(), stdout) != answer.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(errno));
        std::exit(EXIT_FAILURE);
    }
    return true;
}

}  // namespace quorvex
