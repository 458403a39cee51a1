#pragma once
// The login settings that the desktop's login call gives: company, account, password, the login
// server's host and options, and the candidate login-server addresses resolved from them.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quorvex {

class login_info {
public:
    std::string corp;
    std::string account;
    std::string password;  // only for the login request; never logged
    std::string login_server_host;
    uint16_t option_word = 0;      // low byte login_server_opt, high byte is_use_gui
    uint8_t login_server_opt = 0;  // 0: the platform's default login host; else login_server_host
    uint8_t is_use_gui = 0;
    std::vector<std::pair<uint32_t, uint16_t>> addresses;  // network order
    size_t position = 0;                                   // the current candidate

    // The arguments of the login call behind its head: corp, account, password, the option word and
    // the host. False, with the record unchanged, when the call ends early.
    bool parse(const char* data, int32_t length);

    // The record as log lines, without the password.
    std::string dump() const;

    void clear();
};

// The platform's default login hosts, from Config.ini [LoginSettings] "DefaultLoginHost" and
// "DefaultLoginHost2".
struct login_hosts {
    std::string first;
    std::string second;
};
login_hosts read_login_hosts();

// (host, time-out in ms) -> addresses in network order; empty when the host does not resolve in time.
using login_host_resolver = std::function<std::vector<uint32_t>(const std::string&, int32_t)>;
std::vector<uint32_t> resolve_login_host(const std::string& host, int32_t timeout_ms);

// Fills the record's candidate list and moves its position to the start. A typed host that is no
// dotted address of one host, and resolved addresses that are not, give no candidate: an empty list
// is the login's to report as a failed name look-up.
void select_login_server(login_info& info, const login_hosts& hosts, const login_host_resolver& resolve);

}  // namespace quorvex
