/*
 * Turns stop signals into ordinary calls. The constructor blocks the signals, descriptor() opens a
 * signalfd that collects them, and start() runs a thread that polls it together with a wake pipe
 * and, if asked, a descriptor of the parent process. The destructor writes to the pipe and joins
 * the thread before it closes what the thread was polling.
 */
#include "platform/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

sigset_t stop_set()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void close_fd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

stop_signals::stop_signals()
{
    const sigset_t set = stop_set();
    // A signal that is not blocked would take its default action and end the process before the
    // signalfd could report it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

stop_signals::~stop_signals()
{
    if (watcher_.joinable()) {
        const char stop = 0;
        (void)!::write(wake_[1], &stop, 1);
        watcher_.join();
    }
    close_fd(signal_fd_);
    close_fd(parent_fd_);
    close_fd(wake_[0]);
    close_fd(wake_[1]);
}

bool stop_signals::start(handler on_stop, bool watch_parent)
{
    if (watcher_.joinable()) return false;
    on_stop_ = std::move(on_stop);
    if (descriptor() < 0 || pipe2(wake_, O_CLOEXEC) != 0) return false;
    if (watch_parent) {
        const pid_t parent = getppid();
        // A parent of 1 means it is already gone (or never was one to watch).
        parent_fd_ = parent > 1 ? static_cast<int>(syscall(SYS_pidfd_open, parent, 0)) : -1;
    }
    watcher_ = std::thread([this] { watch(); });
    return true;
}

int stop_signals::descriptor()
{
    if (signal_fd_ < 0) {
        const sigset_t set = stop_set();
        // Non-blocking, so that take_signal returns 0 when nothing is pending instead of waiting.
        signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    return signal_fd_;
}

int stop_signals::take_signal()
{
    signalfd_siginfo info{};
    if (::read(signal_fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
    return static_cast<int>(info.ssi_signo);
}

void stop_signals::watch()
{
    for (;;) {
        pollfd fds[3] = {{wake_[0], POLLIN, 0}, {signal_fd_, POLLIN, 0}, {parent_fd_, POLLIN, 0}};
        const nfds_t count = parent_fd_ >= 0 ? 3 : 2;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe is looked at first, so a signal that arrives together with the stop no
        // longer calls the handler.
        if (fds[0].revents != 0) return;
        if (fds[1].revents & POLLIN) {
            if (const int signal = take_signal(); signal != 0) on_stop_(signal);
        }
        if (count == 3 && fds[2].revents != 0) {
            // A pidfd stays readable once its process has ended; closed and set to -1, it drops
            // out of the next poll, which would otherwise return at once each time.
            close_fd(parent_fd_);  // told once
            on_stop_(SIGHUP);
        }
    }
}

}  // namespace platform
