#pragma once
// A worker thread that is asked to stop and then joined, never killed: killing a thread can leave a lock
// held or the heap half changed. The work polls the flag it is given.

#include <atomic>
#include <functional>
#include <thread>

class CStoppableThread {
public:
    using Work = std::function<void(const std::atomic<bool>& stopRequested)>;

    CStoppableThread() = default;
    ~CStoppableThread() { StopAndJoin(); }
    CStoppableThread(const CStoppableThread&) = delete;
    CStoppableThread& operator=(const CStoppableThread&) = delete;

    // Starts the work on a new thread; a thread still running is stopped and joined first.
    void Start(Work work)
    {
        StopAndJoin();
        stop_ = false;
        thread_ = std::thread([this, work = std::move(work)] { work(stop_); });
    }

    // Sets the flag and waits for the work to return. Nothing when no thread runs.
    void StopAndJoin()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    bool Running() const { return thread_.joinable(); }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Stops the thread by its flag and joins it.
inline void TerminateThreadSafely(CStoppableThread& thread) { thread.StopAndJoin(); }
