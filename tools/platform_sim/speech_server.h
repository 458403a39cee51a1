#pragma once
// The speech server: takes the speech-to-text client's A-law packets, as datagrams on UDP port 50000
// or one after another on TCP connections to port 50002, and answers result requests on HTTP port
// 23456 with "0|" and its transcript for a voice group that it received to its last packet, "1|"
// otherwise. A packet whose length or checksum does not add up is refused; on TCP it ends the
// connection, whose packet boundaries are then lost.

#include "tools/platform_sim/http_listener.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform_sim {

class speech_server {
public:
    static constexpr uint16_t kUdpPort = 50000;
    static constexpr uint16_t kTcpPort = 50002;
    static constexpr uint16_t kResultPort = 23456;

    struct counts {
        int udp = 0;          // packets taken from datagrams
        int tcp = 0;          // packets taken from connections
        int connections = 0;  // TCP connections accepted
        int refused = 0;      // packets whose length or checksum is wrong
    };

    // Throws std::runtime_error when the address cannot be bound.
    speech_server(const std::string& address, std::string transcript);
    ~speech_server();
    speech_server(const speech_server&) = delete;
    speech_server& operator=(const speech_server&) = delete;

    counts seen() const;
    std::set<std::string> finished_groups() const;  // result keys "name,direction,group"

private:
    void receive();
    void read_datagram();
    void accept_connection();
    bool read_stream(int fd);
    bool take(const unsigned char* packet, size_t length, int counts::*transport);
    http_answer result(const std::string& target) const;

    const std::string transcript_;
    int udp_ = -1;
    int tcp_ = -1;
    std::atomic<bool> stop_{false};
    std::map<int, std::vector<unsigned char>> streams_;  // receiver thread only: what each connection left unread
    mutable std::mutex lock_;
    counts counts_;
    std::set<std::string> finished_;
    std::thread receiver_;
    http_listener results_;  // last: its thread reads the members above
};

}  // namespace platform_sim
