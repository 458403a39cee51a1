#pragma once
// Targets whose code opens sockets or resolves names call this first (from LLVMFuzzerInitialize,
// while the process has one thread): they then run in a network namespace of their own with only
// loopback up, so that no input can make them send to an address it names. A target that cannot
// isolate itself stops before it runs any input.

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_isolate {

inline bool write_text(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

[[noreturn]] inline void refuse(const char* step)
{
    std::fprintf(stderr, "fuzz target: cannot run without the network (%s: %s)\n", step, std::strerror(errno));
    std::exit(1);
}

inline void network_to_loopback()
{
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    if (unshare(CLONE_NEWNET) != 0) {
        // Without the right to make one, a user namespace of this process's own grants it.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) refuse("unshare");
        if (!write_text("/proc/self/setgroups", "deny") || !write_text("/proc/self/uid_map", "0 " + uid + " 1") ||
            !write_text("/proc/self/gid_map", "0 " + gid + " 1"))
            refuse("user namespace maps");
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) refuse("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) refuse("loopback flags");
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) refuse("loopback up");
    close(fd);
}

}  // namespace fuzz_isolate
