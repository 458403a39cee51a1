#pragma once
// The one thread of a process that serves every reliable-UDP socket: it waits in epoll on all their
// sockets and a wake eventfd, for no longer than the earliest deadline any of them has, and runs
// each socket's receiving, re-sending and expiry there. The thread starts with the first socket and
// ends with the last.

#include "service/foundation/wake_event.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace CreditUDP {

class reactor {
public:
    static constexpr uint64_t kNoDeadline = UINT64_MAX;

    // On the reactor thread: takes one datagram when readable and does whatever work is due.
    // Returns the milliseconds until it next has work, or kNoDeadline.
    using server = std::function<uint64_t(bool readable)>;

    static reactor& instance();

    // Serves the member until remove(); fd is its socket. Returns the member's number, 0 when the
    // socket cannot be watched.
    uint64_t add(int fd, server serve);
    // Once this returns the member is served no more, unless called from the reactor thread itself.
    // The last member's removal waits for the thread to end.
    void remove(uint64_t number);
    // The member has work due within ms, sooner than its last serve said.
    void wake_within(uint64_t number, uint64_t ms);

    bool on_reactor_thread() const { return std::this_thread::get_id() == thread_id_.load(); }

private:
    struct entry {
        server serve;
        int fd = -1;
        uint64_t due = 0;             // steady ms
        uint64_t woken_due = UINT64_MAX;  // the earliest wake while being served
    };

    reactor();
    void run();
    int wait_ms();
    void serve(uint64_t number, bool readable);

    const int epoll_fd_;
    const quorvex::wake_event wake_;

    std::mutex mutex_;  // last in every lock order: nothing is called with it held
    std::condition_variable changed_;  // a serve ended, or the thread did
    std::map<uint64_t, entry> members_;  // by number, as epoll reports them
    uint64_t next_number_ = 1;
    uint64_t serving_ = 0;
    uint64_t sleeps_until_ = 0;  // steady ms; 0 while awake, when the deadlines are read before the next sleep
    bool running_ = false;
    std::thread thread_;
    std::atomic<std::thread::id> thread_id_{};
};

}  // namespace CreditUDP
