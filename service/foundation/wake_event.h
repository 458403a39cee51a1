#pragma once
// An eventfd that wakes a thread waiting in poll or epoll: rung from any thread, drained by the
// thread it woke.

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace quorvex {

class wake_event {
public:
    wake_event() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~wake_event()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    wake_event(const wake_event&) = delete;
    wake_event& operator=(const wake_event&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }  // readable from a ring until drained

    // Neither blocks: the counter cannot fill, and an empty one reads nothing.
    void ring() const
    {
        const uint64_t one = 1;
        (void)!::write(fd_, &one, sizeof one);
    }
    void drain() const
    {
        uint64_t count = 0;
        (void)!::read(fd_, &count, sizeof count);
    }

private:
    const int fd_;
};

}  // namespace quorvex
