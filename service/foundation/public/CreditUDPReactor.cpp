/*
 * Runs the callbacks of all members on one shared thread. add() registers a socket with epoll
 * under a number and starts or wakes the thread; run() then repeats three steps: wait_ms() picks
 * the sleep, epoll_wait sleeps, and serve() calls each member that is readable or due.
 * wake_within() and remove() may come from other threads and ring the eventfd to cut a sleep
 * short. mutex_ guards the member table and the sleep state but is released around a callback, so
 * the table can change while one runs.
 */
#include "service/foundation/public/CreditUDPReactor.h"

#include "platform/crash_dump.h"
#include "service/foundation/Logging.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

namespace CreditUDP {

namespace {

constexpr uint64_t kWakeNumber = 0;  // epoll's tag of the wake eventfd; members count from 1
constexpr int kEventsPerWait = 16;
constexpr int kStop = -2;  // wait_ms(): no member is left

uint64_t steady_ms()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Saturates instead of wrapping, so kNoDeadline stays the far end: later(5000, 200) is 5200,
// later(5000, UINT64_MAX) is UINT64_MAX.
uint64_t later(uint64_t now, uint64_t ms) { return ms >= UINT64_MAX - now ? UINT64_MAX : now + ms; }

}  // namespace

reactor& reactor::instance()
{
    // Never destroyed: a socket that outlives static destruction may still remove itself.
    static reactor* const the_reactor = new reactor();
    return *the_reactor;
}

reactor::reactor()
    : epoll_fd_(::epoll_create1(EPOLL_CLOEXEC))
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeNumber;
    if (epoll_fd_ < 0 || !wake_.valid() || ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_.fd(), &event) != 0)
        LOG_ERROR << "CCreditUDP reactor cannot wait on its sockets, errno=" << errno;
}

uint64_t reactor::add(int fd, server serve)
{
    std::thread finished;
    uint64_t number = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (fd < 0 || epoll_fd_ < 0 || !wake_.valid()) return 0;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = next_number_;
        if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) return 0;
        number = next_number_++;
        members_.emplace(number, entry{std::move(serve), fd, steady_ms(), UINT64_MAX});
        if (!running_) {
            finished = std::move(thread_);  // ended with the last member; it only has to be joined
            running_ = true;
            // The new thread blocks on mutex_ in wait_ms() until this block ends, so thread_id_ is
            // set before a callback can ask for it.
            thread_ = std::thread(&reactor::run, this);
            thread_id_ = thread_.get_id();
        } else if (sleeps_until_ != 0) {
            wake_.ring();  // the new member is served at once
        }
    }
    if (finished.joinable()) finished.join();
    return number;
}

void reactor::remove(uint64_t number)
{
    std::thread finished;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto it = members_.find(number);
        if (it == members_.end()) return;
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, it->second.fd, nullptr);
        members_.erase(it);
        // A callback removing its own member would otherwise wait below for itself to end.
        if (on_reactor_thread()) return;
        changed_.wait(lock, [&] { return serving_ != number; });
        if (!members_.empty()) return;
        // With no deadline the thread may sleep without limit; the ring makes it find the table
        // empty and stop.
        wake_.ring();
        changed_.wait(lock, [&] { return !running_ || !members_.empty(); });
        if (running_) return;
        finished = std::move(thread_);
    }
    if (finished.joinable()) finished.join();
}

void reactor::wake_within(uint64_t number, uint64_t ms)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = members_.find(number);
    if (it == members_.end()) return;
    const uint64_t due = later(steady_ms(), ms);
    it->second.due = std::min(it->second.due, due);
    it->second.woken_due = std::min(it->second.woken_due, due);
    if (sleeps_until_ != 0 && due < sleeps_until_) wake_.ring();
}

void reactor::run()
{
    const platform::crash_dump::thread_signal_stack signal_stack;
    epoll_event events[kEventsPerWait];
    std::vector<uint64_t> readable;
    std::vector<std::pair<uint64_t, bool>> to_serve;
    for (;;) {
        const int timeout = wait_ms();
        if (timeout == kStop) return;
        // A ring that comes after wait_ms() released the lock is not lost, since the eventfd stays
        // readable. A failed wait gives -1, and then only the deadlines are looked at.
        const int count = ::epoll_wait(epoll_fd_, events, kEventsPerWait, timeout);
        readable.clear();
        for (int i = 0; i < count; ++i) {
            // Copied out: epoll_event is packed, so its field cannot be bound to a reference.
            const uint64_t number = events[i].data.u64;
            if (number == kWakeNumber) wake_.drain();
            else readable.push_back(number);
        }
        // Numbers are collected first because a callback may add or remove members, which must not
        // happen under a walk of the map.
        to_serve.clear();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            sleeps_until_ = 0;
            const uint64_t now = steady_ms();
            for (const auto& [number, e] : members_) {
                const bool ready = std::find(readable.begin(), readable.end(), number) != readable.end();
                if (ready || e.due <= now) to_serve.emplace_back(number, ready);
            }
        }
        for (const auto& [number, ready] : to_serve) serve(number, ready);
    }
}

// The sleep until the earliest deadline; with no member left the thread ends.
int reactor::wait_ms()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Emptiness is tested and running_ cleared under one lock: an add() either has its member seen
    // here or finds running_ false and starts a new thread.
    if (members_.empty()) {
        running_ = false;
        thread_id_ = std::thread::id();
        sleeps_until_ = 0;
        changed_.notify_all();
        return kStop;
    }
    uint64_t earliest = UINT64_MAX;
    for (const auto& entry : members_) earliest = std::min(earliest, entry.second.due);
    const uint64_t now = steady_ms();
    // At least 1, because 0 means awake.
    sleeps_until_ = std::max<uint64_t>(earliest, 1);
    if (earliest == UINT64_MAX) return -1;
    return earliest <= now ? 0 : static_cast<int>(std::min<uint64_t>(earliest - now, INT_MAX));
}

void reactor::serve(uint64_t number, bool readable)
{
    server run;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto it = members_.find(number);
        if (it == members_.end()) return;  // removed since the wait
        serving_ = number;
        it->second.woken_due = UINT64_MAX;
        // The copy keeps the callable alive when the callback removes its own member.
        run = it->second.serve;
    }
    const uint64_t ms = run(readable);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        serving_ = 0;
        const auto it = members_.find(number);
        // A wake that came during the callback still counts: if it ends at 5000 returning 200 but
        // woken_due is 5040, the member is due at 5040, not 5200.
        if (it != members_.end()) it->second.due = std::min(later(steady_ms(), ms), it->second.woken_due);
    }
    changed_.notify_all();
}

}  // namespace CreditUDP
