#pragma once
// The dial-check web service: answers every GET with {"code":n}. The service asks it whether a
// number may be dialled (codes 2, 3, 5 and 6 refuse).

#include "tools/platform_sim/http_listener.h"
#include "tools/platform_sim/role.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform_sim {

class dial_check_http {
public:
    // Listens on address:port (host order; 0 for one of the system's choice); throws
    // std::runtime_error when it cannot.
    dial_check_http(const std::string& address, uint16_t port, int code);
    ~dial_check_http();
    dial_check_http(const dial_check_http&) = delete;
    dial_check_http& operator=(const dial_check_http&) = delete;

    uint16_t port() const { return listener_.port(); }  // host order
    // "http://address:port/check", the URL the trunk settings name.
    std::string url() const;
    void set_code(int code) { code_ = code; }

    // The request targets ("/check?managerid=..") in order of arrival.
    std::vector<std::string> requests() const;
    std::optional<std::string> wait_for_request(std::chrono::milliseconds timeout);

    void set_line_sink(line_sink sink);

private:
    http_answer answer(const std::string& target);

    const std::string address_;
    std::atomic<int> code_;

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> requests_;
    size_t taken_ = 0;
    line_sink sink_;
    http_listener listener_;  // last: its thread uses the members above
};

}  // namespace platform_sim
