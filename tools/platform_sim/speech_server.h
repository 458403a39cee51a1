#pragma once
// The speech server: takes the speech-to-text client's A-law packets on UDP port 50000 (TCP 50002 is
// not played here) and answers result requests on HTTP port 23456 with "0|" and its transcript for a
// voice group that it received to its last packet, "1|" otherwise.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace platform_sim {

class speech_server {
public:
    static constexpr uint16_t kUdpPort = 50000;
    static constexpr uint16_t kResultPort = 23456;

    // Throws std::runtime_error when the address cannot be bound.
    speech_server(const std::string& address, std::string transcript);
    ~speech_server();
    speech_server(const speech_server&) = delete;
    speech_server& operator=(const speech_server&) = delete;

    int packets() const { return packets_; }
    std::set<std::string> finished_groups() const;  // result keys "name,direction,group"

private:
    void receive();
    void answer();

    const std::string transcript_;
    int udp_ = -1;
    int http_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> packets_{0};
    mutable std::mutex lock_;
    std::set<std::string> finished_;
    std::thread receiver_;
    std::thread answerer_;
};

}  // namespace platform_sim
