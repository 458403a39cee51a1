#pragma once
// The bench's own SIP caller of one baresip, and the far end of a call's voice: it answers every RTP
// packet the called side sends with as many samples of the caller's tone (A-law), as the simulated
// platform's gateway answers ours, and keeps what it heard.

#include "bench_agents.h"
#include "standins/voice_engine/g711.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench_sip {

using bench_agents::bench_clock;
using bench_agents::ms_since;
using namespace std::chrono_literals;

inline sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

inline int bound_socket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in any_port = loopback(0);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&any_port), sizeof any_port);
    return fd;
}

inline int local_port(int fd)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
}

class rtp_tone_answerer {
public:
    static constexpr int kRate = 8000;
    static constexpr double kAmplitude = 8000;  // as the gateway's tone

    explicit rtp_tone_answerer(int hz) : hz_(hz), socket_(bound_socket()), thread_([this] { run(); }) {}
    ~rtp_tone_answerer()
    {
        stop_ = true;
        thread_.join();
        ::close(socket_);
    }
    rtp_tone_answerer(const rtp_tone_answerer&) = delete;
    rtp_tone_answerer& operator=(const rtp_tone_answerer&) = delete;

    int port() const { return local_port(socket_); }
    // Everything the called side sent so far, decoded, oldest first.
    std::vector<int16_t> heard() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }
    // When each of its packets came, oldest first.
    std::vector<bench_clock::time_point> arrivals() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return arrivals_;
    }

private:
    static constexpr size_t kRtpHeader = 12;

    void run()
    {
        char packet[2048];
        while (!stop_) {
            pollfd wait{socket_, POLLIN, 0};
            if (::poll(&wait, 1, 20) != 1) continue;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t n = ::recvfrom(socket_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &size);
            const size_t header = kRtpHeader + 4 * (static_cast<unsigned char>(packet[0]) & 0x0F);
            if (n <= static_cast<ssize_t>(header)) continue;
            keep(packet + header, static_cast<size_t>(n) - header);
            answer(packet, header, static_cast<size_t>(n), from);
        }
    }
    void keep(const char* payload, size_t size)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        arrivals_.push_back(bench_clock::now());
        for (size_t i = 0; i < size; ++i) heard_.push_back(webrtc::voe::alaw_decode(static_cast<uint8_t>(payload[i])));
    }
    // The packet goes back with its own header and as many tone samples as it carried.
    void answer(char* packet, size_t header, size_t size, const sockaddr_in& to)
    {
        const double step = 2 * M_PI * hz_ / kRate;
        for (size_t i = header; i < size; ++i)
            packet[i] = static_cast<char>(
                webrtc::voe::alaw_encode(static_cast<int16_t>(kAmplitude * std::sin(step * double(played_++)))));
        ::sendto(socket_, packet, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    const int hz_;
    const int socket_;
    std::atomic<bool> stop_{false};
    uint64_t played_ = 0;  // the thread's
    mutable std::mutex mutex_;
    std::vector<int16_t> heard_;
    std::vector<bench_clock::time_point> arrivals_;
    std::thread thread_;
};

// The bench's own SIP caller of one baresip: an INVITE offering A-law at a fresh socket of ours, timed
// to the first RTP packet there; then ACK and BYE, so that the next call meets a process that has
// carried one (warm).
class sip_caller {
public:
    explicit sip_caller(int callee_port) : sip_(bound_socket()), callee_(loopback(callee_port))
    {
        own_ = "127.0.0.1:" + std::to_string(local_port(sip_));
        target_ = "sip:callee0@127.0.0.1:" + std::to_string(callee_port);
    }
    ~sip_caller() { ::close(sip_); }
    sip_caller(const sip_caller&) = delete;
    sip_caller& operator=(const sip_caller&) = delete;

    // The milliseconds from the INVITE to the first RTP packet, or a negative figure when none came.
    double call_to_rtp(int call)
    {
        const int rtp = bound_socket();
        const auto start = invite(call, local_port(rtp));
        pollfd wait{rtp, POLLIN, 0};
        const bool came = ::poll(&wait, 1, 10000) == 1;
        const double ms = ms_since(start);
        ::close(rtp);
        return came ? ms : -1;
    }

    // A call whose voice `answerer` carries; when its INVITE left. baresip answers at once (auto), so
    // this is its answer too.
    bench_clock::time_point voice_call(int call, const rtp_tone_answerer& answerer) { return invite(call, answerer.port()); }

    // Acknowledges the call's answer and ends it; true once the BYE is answered.
    bool hang_up(int call)
    {
        const std::string answer = response_to(call, "1 INVITE");
        const size_t to = answer.find("\r\nTo:");
        if (to == std::string::npos) return false;
        const std::string to_line = answer.substr(to + 2, answer.find("\r\n", to + 2) - to - 2);
        send(request("ACK", call, 1, to_line));
        send(request("BYE", call, 2, to_line));
        return !response_to(call, "2 BYE").empty();
    }

private:
    // Sends the call's INVITE offering A-law at the RTP port; when it left.
    bench_clock::time_point invite(int call, int rtp_port)
    {
        const std::string sdp = "v=0\r\no=bench 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                "m=audio " + std::to_string(rtp_port) +
                                " RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=ptime:20\r\na=sendrecv\r\n";
        const auto start = bench_clock::now();
        send(request("INVITE", call, 1, "To: <sip:callee0@127.0.0.1>", "application/sdp", sdp));
        return start;
    }

    std::string request(const std::string& method, int call, int cseq, const std::string& to_line,
                        const std::string& type = {}, const std::string& body = {}) const
    {
        const std::string id = std::to_string(getpid()) + "-" + std::to_string(call);
        return method + " " + target_ + " SIP/2.0\r\nVia: SIP/2.0/UDP " + own_ + ";branch=z9hG4bK-" + method + "-" +
               id + ";rport\r\nMax-Forwards: 70\r\nFrom: <sip:bench@127.0.0.1>;tag=bench\r\n" + to_line +
               "\r\nCall-ID: bench-" + id + "@127.0.0.1\r\nCSeq: " + std::to_string(cseq) + " " + method +
               "\r\nContact: <sip:bench@" + own_ + ">\r\n" + (type.empty() ? "" : "Content-Type: " + type + "\r\n") +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    void send(const std::string& message)
    {
        ::sendto(sip_, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&callee_), sizeof callee_);
    }

    // The 200 answer of this call's request with the given CSeq, or an empty text after 2 s.
    std::string response_to(int call, const std::string& cseq)
    {
        const std::string call_id = "Call-ID: bench-" + std::to_string(getpid()) + "-" + std::to_string(call) + "@";
        const auto end = bench_clock::now() + 2s;
        char buffer[4096];
        while (bench_clock::now() < end) {
            pollfd wait{sip_, POLLIN, 0};
            if (::poll(&wait, 1, 100) != 1) continue;
            const ssize_t n = ::recv(sip_, buffer, sizeof buffer, 0);
            if (n <= 0) continue;
            const std::string message(buffer, static_cast<size_t>(n));
            if (message.rfind("SIP/2.0 200", 0) == 0 && message.find(call_id) != std::string::npos &&
                message.find("CSeq: " + cseq) != std::string::npos)
                return message;
        }
        return {};
    }

    int sip_;
    sockaddr_in callee_;
    std::string own_, target_;
};

}  // namespace bench_sip
