#pragma once
// The local command server for speech-script playback: business pages on this machine ask it, with a
// script-style (JSONP) request on 127.0.0.1, to play a script by id, stop, pause or continue it.
//
// Any page in any browser on the machine could reach a loopback port, so a command counts only when
// the request carries this login's token ("token=<token>" anywhere in it, handed to the desktop for
// its business pages) or its Origin header is the configured business origin. Connections are capped
// and every socket has time-outs; with every place taken, a new connection closes the oldest one that
// has not sent a command yet, so that idle connections of a stranger cannot keep the page out.
//
// No thread waits in accept: the owner's loop watches the listening socket and takes the waiting
// connections; each is served on a thread of its own that ends with it.

#include "service/foundation/fd_watcher.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace quorvex {

// What the server drives; the speech-script player.
class voice_commands {
public:
    virtual ~voice_commands() = default;
    virtual void PlayVoice(int32_t id) = 0;
    virtual void StopVoice() = 0;
    virtual void PauseVoice() = 0;     // logs, and pauses when no download runs
    virtual void ContinueVoice() = 0;  // logs, and resumes
};

class HttpServer : public std::enable_shared_from_this<HttpServer> {
public:
    static constexpr uint16_t kDefaultPort = 12366;
    static constexpr int kReceiveTimeoutMs = 500;
    static constexpr size_t kMaxRequest = 2000;
    static constexpr int kMaxConnections = 8;
    static constexpr size_t kTokenBytes = 16;

    HttpServer() = default;
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void SetTarget(std::shared_ptr<voice_commands> target);
    // The login's token and the business origin that may command without it (empty: none).
    void SetAccess(std::string token, std::string origin);
    // 0, or -1 when running or no socket can be made. port 0 lets the system pick. The watcher
    // takes the connections until Stop.
    int Start(fd_watcher& watcher, uint16_t port = kDefaultPort);
    void Stop();  // connections being served finish on their own threads
    uint16_t port() const { return port_; }  // host order, once listening

    // What a request's bytes ask for: "" (nothing yet), "play", "stop", "pause" or "continue"; id for play.
    static std::string find_command(const std::string& received, int32_t& id);
    // Whether a request's bytes carry the token (a non-empty one) or come from the origin (a non-empty one).
    static bool permits(const std::string& received, const std::string& token, const std::string& origin);
    // A token no page can guess: kTokenBytes from the system's random source as hex digits; empty when
    // that source fails, and an empty token opens nothing.
    static std::string new_token();

private:
    void accept_pending();
    bool make_room();
    void serve(int fd);
    bool take_for_command(int fd);
    void forget(int fd);
    bool allowed(const std::string& received) const;

    std::mutex start_lock_;
    fd_watcher* watcher_ = nullptr;  // under start_lock_
    std::atomic<int> fd_{-1};
    std::atomic<uint16_t> port_{0};
    std::atomic<int> connections_{0};  // connection threads alive, closed ones included until they end
    std::mutex idle_lock_;
    std::deque<int> idle_;  // open connections without a command yet, oldest first
    mutable std::mutex lock_;
    std::shared_ptr<voice_commands> target_;
    std::string token_;
    std::string origin_;
};

}  // namespace quorvex
