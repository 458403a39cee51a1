#include "platform/process_sockets.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace platform {
namespace {

// The inodes of the sockets in one /proc/<pid>/net/udp* table that are bound to port.
void add_inodes_of_port(const std::string& table, uint16_t port, std::set<unsigned long>& inodes)
{
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) continue;
        const size_t colon = local.rfind(':');
        if (colon == std::string::npos) continue;
        if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port && inode != 0) inodes.insert(inode);
    }
}

}  // namespace

bool process_owns_udp_port(pid_t pid, uint16_t port)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::set<unsigned long> inodes;
    add_inodes_of_port(proc + "/net/udp", port, inodes);
    add_inodes_of_port(proc + "/net/udp6", port, inodes);
    if (inodes.empty()) return false;

    DIR* fds = opendir((proc + "/fd").c_str());
    if (fds == nullptr) return false;
    bool owns = false;
    while (const dirent* entry = readdir(fds)) {
        char target[64] = {};
        const std::string link = proc + "/fd/" + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        unsigned long inode = 0;
        if (std::sscanf(target, "socket:[%lu]", &inode) == 1 && inodes.count(inode) != 0) {
            owns = true;
            break;
        }
    }
    closedir(fds);
    return owns;
}

}  // namespace platform
