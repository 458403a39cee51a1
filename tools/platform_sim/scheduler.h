#pragma once
// One thread that runs jobs at their time: delayed answers and scripted pushes. Jobs still
// waiting when it is destroyed are dropped.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace platform_sim {

class scheduler {
public:
    scheduler();
    ~scheduler();
    scheduler(const scheduler&) = delete;
    scheduler& operator=(const scheduler&) = delete;

    void after(std::chrono::milliseconds delay, std::function<void()> job);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace platform_sim
