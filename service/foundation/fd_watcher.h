#pragma once
// A thread that already waits (the service's loop) waiting for descriptors as well, so that a socket
// or signal descriptor that is mostly quiet costs no thread of its own.

#include <functional>

namespace quorvex {

class fd_watcher {
public:
    virtual ~fd_watcher() = default;

    // on_readable runs on the watcher's thread whenever fd is readable, again and again until it has
    // read what is there. One handler per descriptor; a second watch replaces the first. Any thread.
    virtual void watch(int fd, std::function<void()> on_readable) = 0;
    // Once it returns, the handler neither runs on another thread nor is called again, so its owner
    // may go. Any thread, the handler itself included.
    virtual void unwatch(int fd) = 0;
};

}  // namespace quorvex
