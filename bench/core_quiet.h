#pragma once
// How quiet the cores a benchmark runs on were over a window: the CPU the other processes of the
// machine took on those cores, apart from the processes under measurement. A figure measured beside
// a build or a test run says little about the program, so every window says what else ran.

#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace core_quiet {

// Other work above this share of one core marks a window as taken beside other work.
constexpr double kQuietPercent = 5.0;

// The cores this process may run on (inherited by the processes it starts).
inline std::set<int> own_cores()
{
    std::set<int> cores;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &set)) cores.insert(i);
    return cores;
}

inline std::string list(const std::set<int>& cores)
{
    std::string text;
    for (int c : cores) text += (text.empty() ? "" : ",") + std::to_string(c);
    return text;
}

// Busy seconds of the given cores so far, from /proc/stat: user, nice, system and steal. Interrupt time
// is left out: on loopback it is mostly the delivery of the measured processes' own packets, which no
// process's CPU time counts.
inline double busy_seconds(const std::set<int>& cores)
{
    std::ifstream in("/proc/stat");
    std::string line;
    double ticks = 0;
    while (std::getline(in, line)) {
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] == ' ') continue;
        std::istringstream fields(line.substr(3));
        int core = -1;
        long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        fields >> core >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
        if (cores.count(core)) ticks += static_cast<double>(user + nice + system + steal);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The one-minute load average of the machine.
inline double load_average()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// CPU seconds of this process's children that have ended and been waited for.
inline double ended_children_seconds()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

struct process_time {
    std::string name;
    double seconds = 0;
};

// CPU seconds so far of every process on the machine, by pid.
inline std::map<pid_t, process_time> all_processes()
{
    std::map<pid_t, process_time> all;
    std::error_code ignored;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::string skip;
        for (int i = 0; i < 11; ++i) fields >> skip;
        long utime = 0, stime = 0;
        fields >> utime >> stime;
        all[std::stoi(name)] = {line.substr(open + 1, close - open - 1), static_cast<double>(utime + stime) / tick};
    }
    return all;
}

// What else ran over one window.
struct conditions {
    std::set<int> cores;
    double load_before = 0;
    double load_after = 0;
    double other_percent = 0;               // of one core, on the benchmark's cores
    std::vector<process_time> busiest;      // other processes, most CPU over the window first
    bool quiet() const { return other_percent <= kQuietPercent; }
};

// Taken at the start of a window; finish() at its end with the processes under measurement. This
// process (which hosts the simulator and the controls) and the children it started and waited for
// within the window always count as measured.
class window {
public:
    window()
        : cores_(own_cores()), load_(load_average()), busy_(busy_seconds(cores_)), children_(ended_children_seconds()),
          before_(all_processes())
    {
    }

    conditions finish(const std::vector<pid_t>& measured, double seconds) const
    {
        conditions c;
        c.cores = cores_;
        c.load_before = load_;
        c.load_after = load_average();
        const double busy = busy_seconds(cores_) - busy_;
        std::set<pid_t> ours(measured.begin(), measured.end());
        ours.insert(getpid());
        double measured_seconds = ended_children_seconds() - children_;
        for (const auto& [pid, now] : all_processes()) {
            const auto then = before_.find(pid);
            const double used = now.seconds - (then == before_.end() ? 0 : then->second.seconds);
            if (ours.count(pid)) measured_seconds += used;
            else if (used > 0) c.busiest.push_back({now.name + " (" + std::to_string(pid) + ")", used / seconds * 100.0});
        }
        std::sort(c.busiest.begin(), c.busiest.end(),
                  [](const process_time& a, const process_time& b) { return a.seconds > b.seconds; });
        if (c.busiest.size() > 3) c.busiest.resize(3);
        c.other_percent = std::max(0.0, (busy - measured_seconds) / seconds * 100.0);
        return c;
    }

private:
    std::set<int> cores_;
    double load_;
    double busy_;
    double children_;
    std::map<pid_t, process_time> before_;
};

// One line: the cores, the load, the other work on the cores and who did it.
inline void print(std::FILE* out, const conditions& c)
{
    std::fprintf(out, "  cores %s, load %.2f -> %.2f, other work on them %.1f%% of a core: %s", list(c.cores).c_str(),
                 c.load_before, c.load_after, c.other_percent, c.quiet() ? "quiet" : "BESIDE OTHER WORK");
    if (!c.quiet())
        for (const process_time& p : c.busiest) std::fprintf(out, "; %s %.0f%%", p.name.c_str(), p.seconds);
    std::fprintf(out, "\n");
}

}  // namespace core_quiet
