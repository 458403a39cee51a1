#pragma once
// The monitor centre and the monitor server of the simulated platform, on TCP: the centre names the
// server to any control that asks; the server takes Subscribe and Cancel requests and pushes a
// document to its subscribers whenever an agent's state changes. Both speak frames of a 32-bit
// little-endian length and that many bytes of XML.

#include "tools/platform_sim/role.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform_sim {

class monitor_centre {
public:
    // Listens on address at the two ports (host order; 0 for ports of the system's choice); throws
    // std::runtime_error when it cannot.
    monitor_centre(const std::string& address, uint16_t centre_port, uint16_t server_port);
    ~monitor_centre();
    monitor_centre(const monitor_centre&) = delete;
    monitor_centre& operator=(const monitor_centre&) = delete;

    uint16_t centre_port() const { return centre_port_; }
    uint16_t server_port() const { return server_port_; }

    // Pushes one document to every connection that has subscribed.
    void publish(const std::string& document);
    void agent_state(const std::string& corp, const std::string& agent, int32_t state);
    // The request documents the server received, in order.
    std::vector<std::string> requests() const;
    void set_line_sink(line_sink sink);

private:
    struct connection {
        bool centre = false;
        bool subscribed = false;
        std::string received;
    };
    void run();
    void accept_from(int listener, bool centre);
    bool read_from(int fd, connection& c);
    void take_frame(int fd, connection& c, const std::string& payload);
    void say(const std::string& line);

    const std::string address_;
    int centre_listener_ = -1;
    int server_listener_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t centre_port_ = 0;
    uint16_t server_port_ = 0;

    mutable std::mutex mutex_;
    std::map<int, connection> connections_;
    std::vector<std::string> requests_;
    line_sink sink_;
    std::thread thread_;
};

}  // namespace platform_sim
