#pragma once
// Starting another program: posix_spawn with an argument vector, never a shell; and naming a running one
// and telling whether it is stopped.

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// This process's environment with each "NAME=value" of overrides put in place of its own NAME.
std::vector<std::string> environment_with(const std::vector<std::string>& overrides);

// Starts program with the arguments (the first is the program's own name) and the environment.
// The child's id, or -1 when it could not be started.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment);

// A descriptor of this process that the child finds at `as`; the child gets no other descriptor
// beyond its standard streams.
struct handed_over {
    int fd = -1;
    int as = -1;
};
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, handed_over descriptor);

// The process's program name as the kernel keeps it (/proc/<pid>/comm); empty when it has ended.
std::string program_name(pid_t pid);

// The process is stopped (by a signal or a tracer) and runs no code until it is continued; false when
// it runs or has ended.
bool process_stopped(pid_t pid);

}  // namespace platform
