#pragma once
// What a command of the test's own printed (the X tools' answers), without its last line breaks.

#include <cstdio>
#include <string>

inline std::string command_output(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}
