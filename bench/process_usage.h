#pragma once
// What a running process has used so far, read from /proc: CPU time, its threads and resident memory.

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace process_usage {

// CPU seconds (user + system) of a process.
inline double cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory of a process in kB; 0 when it cannot be read.
inline double resident_kb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
    }
    return 0;
}

// One thread so far: its name, CPU seconds and context switches.
struct thread_usage {
    std::string name;
    double cpu = 0;
    long voluntary = 0;    // wake-ups
    long involuntary = 0;  // preemptions
};

// Every thread of a process, by thread id. CPU from schedstat, in nanoseconds, where /proc's stat counts
// 10 ms ticks, too coarse for an idle process over one window. A thread that has ended is not there.
inline std::map<std::string, thread_usage> threads_of(pid_t pid)
{
    std::map<std::string, thread_usage> all;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        thread_usage t;
        std::ifstream(task.path() / "comm") >> t.name;
        double ns = 0;
        if (std::ifstream(task.path() / "schedstat") >> ns) t.cpu = ns / 1e9;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.voluntary = std::stol(line.substr(24));
            if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) t.involuntary = std::stol(line.substr(27));
        }
        all[task.path().filename()] = t;
    }
    return all;
}

}  // namespace process_usage
