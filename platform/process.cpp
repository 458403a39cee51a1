/*
 * Starts programs through posix_spawn and reads the name and run state of processes from /proc.
 * The environment travels as a list of "NAME=value" strings; spawn copies it with the arguments
 * and turns both into the null-ended pointer arrays that posix_spawn takes. The /proc readers keep
 * no state, and a file that yields no line gives an empty name or false.
 */
#include "platform/process.h"

#include "platform/file_streams.h"

#include <signal.h>
#include <spawn.h>

extern char** environ;

namespace platform {
namespace {

// An entry without '=' is all name: find gives npos and substr then takes the whole text.
std::string variable_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The pointers lead into the strings of texts, so texts must outlive the result and stay unchanged
// while it is in use.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::vector<std::string> environment_with(const std::vector<std::string>& overrides)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        // Whole names are compared: an override "A=1" drops an inherited "A=0" but leaves "AB=2".
        for (const std::string& o : overrides) replaced = replaced || variable_name(o) == variable_name(entry);
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment)
{
    return spawn(program, arguments, environment, handed_over{});
}

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, handed_over descriptor)
{
    // posix_spawn wants pointers to non-const characters, so they point into these copies, which
    // live until the call is over.
    std::vector<std::string> args = arguments;
    std::vector<std::string> env = environment;
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    // The child starts with no signal blocked or ignored, whatever this process's threads do with them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Only the standard streams and the descriptor handed over reach the child.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added: with fd 7 and as 3, 7 is first copied to 3,
    // then everything from 4 up is closed, the original 7 included.
    if (descriptor.fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, descriptor.fd, descriptor.as);
        posix_spawn_file_actions_addclosefrom_np(&actions, descriptor.as + 1);
    }
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed != 0 ? -1 : pid;
}

std::string program_name(pid_t pid)
{
    input_file comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool process_stopped(pid_t pid)
{
    input_file stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state ...": the name may hold blanks and brackets, so the state follows the last ')'.
    const size_t name_end = line.rfind(')');
    // In "12 (a) b) T 1" the last ')' is at 8 and the state at 10. An empty line has no ')' and
    // counts as not stopped.
    if (name_end == std::string::npos || name_end + 2 >= line.size()) return false;
    const char state = line[name_end + 2];
    return state == 'T' || state == 't';
}

}  // namespace platform
