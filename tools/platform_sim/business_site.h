#pragma once
// The call center's business pages, our own small site on loopback: the start page after login, the
// call page of a delivered call, the out-dial page, the main page, the monitor page and the web-chat
// page. Each uses the desktop's page interfaces: it dials, transfers and logs in through them and
// shows the status texts the desktop pushes.

#include "tools/platform_sim/http_listener.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform_sim {

// Where the monitor page's control finds the monitor centre.
struct monitor_centre_at {
    std::string address;
    uint16_t port = 0;
};

// The agent the web login page logs in; none: the page is not offered.
struct web_login_agent {
    std::string account;
    std::string password;
};

class business_site {
public:
    // Listens on address:port (0 for one of the system's choice); throws std::runtime_error when it
    // cannot. The monitor page connects its control to monitor_centre; the web login page logs agent in.
    business_site(const std::string& address, uint16_t port, monitor_centre_at monitor_centre = {},
                  web_login_agent agent = {});

    std::string base() const;  // "http://address:port/", the desktop's web base
    uint16_t port() const { return listener_.port(); }
    // The targets of the latest requests ("/path?query"), oldest first.
    static constexpr size_t kKeptTargets = 1000;
    std::vector<std::string> targets() const;

    // The page for a request target; other paths are 404.
    static http_answer answer(const std::string& target, const monitor_centre_at& monitor_centre = {});

    // A file the pages offer for download, at kDownloadPath.
    static constexpr const char* kDownloadPath = "/files/orders.csv";
    static constexpr int kDownloadLines = 2000;
    static http_answer download_answer();

    // The desktop's first page when it logs its agent in on the web, at kWebLoginPath: the page logs
    // the agent in through the desktop's page interface as soon as that is there. 404 without one.
    static constexpr const char* kWebLoginPath = "/weblogin";
    std::string web_login_url() const;  // base() without its "/", and kWebLoginPath
    static http_answer web_login_answer(const web_login_agent& agent);

private:
    std::string address_;
    monitor_centre_at monitor_centre_;
    web_login_agent web_login_;
    mutable std::mutex seen_mutex_;
    std::vector<std::string> seen_;
    http_listener listener_;
};

}  // namespace platform_sim
