#pragma once
// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP), taken from a signalfd instead of in
// a handler, so that the answer to them may do anything a normal thread does: on a watcher thread of
// their own, or by a loop that already waits on descriptors.

#include <functional>
#include <thread>

namespace platform {

class stop_signals {
public:
    // Called with the signal's number; with SIGHUP also when the watched parent process ended.
    using handler = std::function<void(int signal)>;

    // Blocks the stop signals in the calling thread. Construct it before any other thread starts,
    // so that every thread inherits the block and only the watcher takes them.
    stop_signals();
    ~stop_signals();  // the watcher is stopped and joined; the signals stay blocked
    stop_signals(const stop_signals&) = delete;
    stop_signals& operator=(const stop_signals&) = delete;

    // Starts the watcher; each signal that arrives calls on_stop on it. With watch_parent, the end
    // of the process that started this one counts as a hang-up. False when it cannot start.
    bool start(handler on_stop, bool watch_parent = false);

    // For a loop that waits on descriptors itself, in place of start(): readable while a stop signal
    // is pending; -1 when it cannot be made.
    int descriptor();
    // The pending signal's number, taken; 0 when none is pending.
    int take_signal();

private:
    void watch();

    handler on_stop_;
    int signal_fd_ = -1;
    int parent_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread watcher_;
};

}  // namespace platform
