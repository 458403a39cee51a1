/*
 * Answers each GET with the code in force at that moment and lets a caller follow what was asked.
 * The listener's thread appends targets in answer(); wait_for_request() hands them out one at a
 * time through a cursor, while requests() copies the whole list and leaves the cursor alone.
 */
#include "tools/platform_sim/dial_check_http.h"

namespace platform_sim {

dial_check_http::dial_check_http(const std::string& address, uint16_t port, int code)
    : address_(address), code_(code),
      listener_("dial check", address, port, [this](const std::string& target) { return answer(target); })
{
}

dial_check_http::~dial_check_http() = default;

std::string dial_check_http::url() const { return "http://" + address_ + ":" + std::to_string(port()) + "/check"; }

std::vector<std::string> dial_check_http::requests() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::optional<std::string> dial_check_http::wait_for_request(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A request that came before the call satisfies this at once. On a time-out the cursor stays
    // put, so a late request goes to the next call.
    if (!arrived_.wait_for(lock, timeout, [this] { return requests_.size() > taken_; })) return std::nullopt;
    return requests_[taken_++];
}

void dial_check_http::set_line_sink(line_sink sink)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
}

http_answer dial_check_http::answer(const std::string& target)
{
    // Kept before the answer goes, so that a caller who has the answer finds its request.
    line_sink sink;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(target);
        // Copied so that the sink runs without the lock and may itself call requests().
        sink = sink_;
    }
    arrived_.notify_all();
    if (sink) sink("dial_check <- GET " + target);
    return {200, "application/json", "{\"code\":" + std::to_string(code_.load()) + "}"};
}

}  // namespace platform_sim
