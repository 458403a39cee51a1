#pragma once
// The platform's update server: answers the desktop's version query and release notes (form POSTs)
// and serves one update package with its signature, built and signed at start with a key made at
// start. Once the package has been fetched whole, the query answers that nothing newer exists, so
// that the restarted desktop is not offered the same update again.

#include "tools/platform_sim/http_listener.h"
#include "tools/platform_sim/platform_config.h"
#include "tools/platform_sim/update_package.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform_sim {

struct update_offer {
    std::string version = "99.0.0.0";  // newer than any desktop of ours
    bool forced = false;
    std::string notes = "A newer agent desktop from the simulated platform.";
    std::string package = "Tambra_Update.cab";
    std::vector<update_file> files;
};

class update_server {
public:
    static constexpr uint16_t kPort = 8080;
    // The server's host number under the scenario's address prefix.
    static constexpr int kHost = 40;

    // Listens on address:port (0: one of the system's choice); throws std::runtime_error when it cannot.
    update_server(const std::string& address, uint16_t port, update_offer offer);
    ~update_server();
    update_server(const update_server&) = delete;
    update_server& operator=(const update_server&) = delete;

    uint16_t port() const { return listener_->port(); }
    std::string public_key() const { return key_.public_base64(); }
    const std::string& package() const { return package_; }       // the cabinet's bytes
    const std::string& signature() const { return signature_; }
    // Serves these bytes in place of the package; the signature stays the real package's.
    void set_served_package(std::string bytes);
    std::vector<std::string> requests() const;  // "METHOD /target" of each request
    // While held, a request is read but not answered (a server that takes the connection and falls silent).
    void hold();
    void release();

private:
    struct reply {
        int status;
        std::string body;
    };
    http_answer serve(const http_request& request);
    reply answer(const std::string& method, const std::string& target);

    const update_offer offer_;
    signing_key key_;
    std::string package_;
    std::string served_;
    std::string signature_;
    mutable std::mutex m_;
    std::vector<std::string> requests_;
    bool fetched_ = false;
    std::atomic<bool> held_{false};
    std::atomic<bool> stop_{false};
    std::unique_ptr<http_listener> listener_;  // last: it calls into the members above
};

// With ORVANTEL_SIM_UPDATE set: an update server under the scenario's prefix that offers the updater
// program and a note file, the [Update] settings a desktop needs for it written to the file that the
// variable names, and every agent's login telling the client that it needs the update. Null without
// the variable.
std::unique_ptr<update_server> update_server_from_environment(platform_config& config,
                                                              const std::function<void(const std::string&)>& print);

}  // namespace platform_sim
