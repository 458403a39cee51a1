#pragma once
// The handles a process holds that a program it starts would inherit: each one not close-on-exec.

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace inherited_handles {

// What the process (a /proc folder) holds, beyond its standard three, that a program it started would
// inherit: each by what it names, marked when it is open for writing.
inline std::vector<std::string> inheritable(const std::string& process)
{
    namespace fs = std::filesystem;
    std::vector<std::string> held;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(process + "/fdinfo", error)) {
        const std::string fd = entry.path().filename().string();
        if (std::stoi(fd) <= 2) continue;
        std::ostringstream info;
        info << std::ifstream(entry.path()).rdbuf();
        const std::string text = info.str();
        const size_t at = text.find("flags:");
        if (at == std::string::npos) continue;  // closed since the folder was read
        const unsigned long flags = std::strtoul(text.c_str() + at + 6, nullptr, 8);
        if (flags & O_CLOEXEC) continue;
        held.push_back(fs::read_symlink(process + "/fd/" + fd, error).string() + ((flags & O_ACCMODE) ? " (to write)" : ""));
    }
    std::sort(held.begin(), held.end());
    return held;
}

// What the process opened itself that a program it started would inherit: not what it was handed by
// this test (whatever started the test may leave handles open).
inline std::vector<std::string> opened_by(pid_t pid)
{
    const std::vector<std::string> handed_down = inheritable("/proc/self");
    const std::vector<std::string> held = inheritable("/proc/" + std::to_string(pid));
    std::vector<std::string> own;
    std::set_difference(held.begin(), held.end(), handed_down.begin(), handed_down.end(), std::back_inserter(own));
    return own;
}

}  // namespace inherited_handles
