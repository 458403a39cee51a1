#pragma once
// A thread that runs one procedure and can be stopped from its owner's thread: Stop wakes it through
// its wake descriptor and joins it, so a thread is never killed while it holds anything.

#include <atomic>
#include <thread>

namespace vigilox {

class CWorkerThread {
public:
    CWorkerThread();
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // False when no thread could be made.
    bool Start();
    void Stop();
    bool IsRunning() const { return active_; }

protected:
    virtual void ThreadProc() = 0;
    bool stopping() const { return stopping_; }
    // Readable once Stop was called: blocking waits include it.
    int wake_fd() const { return wake_fd_; }

private:
    std::thread thread_;
    std::atomic<bool> active_{false};
    std::atomic<bool> stopping_{false};
    int wake_fd_ = -1;
};

}  // namespace vigilox
