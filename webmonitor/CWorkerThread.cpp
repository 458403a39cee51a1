/*
 * Runs ThreadProc on a thread of its own; stopping it raises a flag, signals an eventfd and joins.
 */
#include "webmonitor/CWorkerThread.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace vigilox {

CWorkerThread::CWorkerThread() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CWorkerThread::~CWorkerThread()
{
    // The derived part is already gone here, so a subclass must stop the thread in its own
    // destructor.
    Stop();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool CWorkerThread::Start()
{
    if (thread_.joinable() || wake_fd_ < 0) return false;
    // Set first, or a quick ThreadProc's false could be overwritten.
    active_ = true;
    try {
        thread_ = std::thread([this] {
            ThreadProc();
            active_ = false;
        });
    } catch (const std::system_error&) {
        active_ = false;
        return false;
    }
    return true;
}

void CWorkerThread::Stop()
{
    if (!thread_.joinable()) return;
    stopping_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
    thread_.join();
}

}  // namespace vigilox
