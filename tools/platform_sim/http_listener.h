#pragma once
// The web services of the simulated platform: one listener on a loopback address that reads one
// request per connection (its head and the body its length announces, within bounds and a time-out)
// and sends the answer that its handler gives. A handler of targets takes GETs only; anything else is
// answered 400.

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace platform_sim {

struct http_request {
    std::string method;
    std::string target;  // "/path?query"
    std::string body;
};

struct http_answer {
    int status = 200;
    std::string type = "text/plain";
    std::string body;
};

// A listener refused because another socket holds its address and port.
struct address_in_use : std::runtime_error {
    address_in_use(const std::string& reason, std::string address_, uint16_t port_)
        : std::runtime_error(reason), address(std::move(address_)), port(port_)
    {
    }
    std::string address;
    uint16_t port;  // host order
};

// "%XX" escapes of a request target back to their bytes.
std::string percent_decoded(const std::string& text);

class http_listener {
public:
    // Called on the listener's thread with each request.
    using request_handler = std::function<http_answer(const http_request& request)>;
    // Called on the listener's thread with the target of each GET.
    using handler = std::function<http_answer(const std::string& target)>;

    // Listens on address:port (host order; 0 for one of the system's choice); throws
    // address_in_use when another socket holds them, std::runtime_error when it cannot otherwise.
    http_listener(const std::string& name, const std::string& address, uint16_t port, request_handler answer);
    http_listener(const std::string& name, const std::string& address, uint16_t port, handler answer);
    ~http_listener();
    http_listener(const http_listener&) = delete;
    http_listener& operator=(const http_listener&) = delete;

    uint16_t port() const { return port_; }  // host order

private:
    void run();
    void serve(int client);

    const request_handler answer_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace platform_sim
