#pragma once
// The call center's business pages, our own small site on loopback: the start page after login, the
// call page of a delivered call, the out-dial page, the main page, the monitor page and the web-chat
// page. Each uses the desktop's page interfaces: it dials, transfers and logs in through them and
// shows the status texts the desktop pushes.

#include "tools/platform_sim/http_listener.h"

#include <string>

namespace platform_sim {

// Where the monitor page's control finds the monitor centre.
struct monitor_centre_at {
    std::string address;
    uint16_t port = 0;
};

class business_site {
public:
    // Listens on address:port (0 for one of the system's choice); throws std::runtime_error when it
    // cannot. The monitor page connects its control to monitor_centre.
    business_site(const std::string& address, uint16_t port, monitor_centre_at monitor_centre = {});

    std::string base() const;  // "http://address:port/", the desktop's web base
    uint16_t port() const { return listener_.port(); }

    // The page for a request target; other paths are 404.
    static http_answer answer(const std::string& target, const monitor_centre_at& monitor_centre = {});

    // A file the pages offer for download, at kDownloadPath.
    static constexpr const char* kDownloadPath = "/files/orders.csv";
    static constexpr int kDownloadLines = 2000;
    static http_answer download_answer();

private:
    std::string address_;
    monitor_centre_at monitor_centre_;
    http_listener listener_;
};

}  // namespace platform_sim
