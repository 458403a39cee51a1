#include "platform/process_sockets.h"

#include "platform/file_streams.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

namespace platform {
namespace {

// Whether a socket's local address (in hex, as /proc writes it) and port (host order) are sought.
using local_match = std::function<bool(const std::string& address, uint16_t port)>;

// The inodes of the sockets in one /proc net table (udp, tcp, ...) whose local end matches.
void add_inodes(const std::string& table, const local_match& matches, std::set<unsigned long>& inodes)
{
    input_file in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) continue;
        const size_t colon = local.rfind(':');
        if (colon == std::string::npos || inode == 0) continue;  // inode 0: no process's socket (closing)
        const auto port = static_cast<uint16_t>(std::strtoul(local.c_str() + colon + 1, nullptr, 16));
        if (matches(local.substr(0, colon), port)) inodes.insert(inode);
    }
}

// Whether one of the process's open files is one of the sockets.
bool holds_any(const std::string& proc, const std::set<unsigned long>& inodes)
{
    DIR* fds = opendir((proc + "/fd").c_str());
    if (fds == nullptr) return false;  // ended, or another user's
    bool holds = false;
    while (const dirent* entry = readdir(fds)) {
        char target[64] = {};
        const std::string link = proc + "/fd/" + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        unsigned long inode = 0;
        if (std::sscanf(target, "socket:[%lu]", &inode) == 1 && inodes.count(inode) != 0) {
            holds = true;
            break;
        }
    }
    closedir(fds);
    return holds;
}

// A local address of /proc/net/tcp (one word) or tcp6 (four): each 32-bit word as the machine holds it.
std::vector<uint32_t> words_of(const std::string& hex)
{
    std::vector<uint32_t> words;
    for (size_t at = 0; at + 8 <= hex.size(); at += 8)
        words.push_back(static_cast<uint32_t>(std::strtoul(hex.substr(at, 8).c_str(), nullptr, 16)));
    return words;
}

// Whether a socket bound to the address in words takes the IPv4 address (network order): the address
// itself or the wildcard, in IPv4 or as IPv6 ("::ffff:a.b.c.d" or "::").
bool takes_ipv4(const std::vector<uint32_t>& words, uint32_t address)
{
    if (words.size() == 1) return words[0] == address || words[0] == htonl(INADDR_ANY);
    if (words.size() != 4 || words[0] != 0 || words[1] != 0) return false;
    return (words[2] == 0 && words[3] == 0) || (words[2] == htonl(0xffff) && words[3] == address);
}

}  // namespace

bool process_owns_udp_port(pid_t pid, uint16_t port)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    const local_match at_port = [port](const std::string&, uint16_t bound) { return bound == port; };
    std::set<unsigned long> inodes;
    add_inodes(proc + "/net/udp", at_port, inodes);
    add_inodes(proc + "/net/udp6", at_port, inodes);
    return !inodes.empty() && holds_any(proc, inodes);
}

std::vector<pid_t> processes_holding_tcp(const std::string& address, uint16_t port)
{
    in_addr ipv4{};
    if (inet_pton(AF_INET, address.c_str(), &ipv4) != 1) return {};
    const local_match takes = [&](const std::string& bound_address, uint16_t bound) {
        return bound == port && takes_ipv4(words_of(bound_address), ipv4.s_addr);
    };
    std::set<unsigned long> inodes;
    add_inodes("/proc/net/tcp", takes, inodes);
    add_inodes("/proc/net/tcp6", takes, inodes);
    std::vector<pid_t> holders;
    if (inodes.empty()) return holders;
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return holders;
    while (const dirent* entry = readdir(processes)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (holds_any("/proc/" + pid, inodes)) holders.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    closedir(processes);
    std::sort(holders.begin(), holders.end());
    return holders;
}

}  // namespace platform
