#pragma once
// A process's children of one program name, read from /proc (ended ones, not yet reaped, left out).

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace child_processes {

inline std::vector<pid_t> named(pid_t parent, const std::string& name)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        std::ifstream stat(it->path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (comm) state ppid ...": the name may hold spaces, so it is read up to the last ')'.
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z' && line.substr(open + 1, close - open - 1) == name)
            found.push_back(static_cast<pid_t>(std::stol(line)));
    }
    return found;
}

}  // namespace child_processes
