#pragma once
// The service's loop on a thread of its own, for code under test that hands the loop work or
// descriptors to watch.

#include "service/session/ipccmsg_loop.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class loop_thread {
public:
    loop_thread()
        : thread_([this] {
              quorvex::ipccmsg_loop loop;  // built here, so that the loop's thread is this one
              {
                  const std::lock_guard<std::mutex> guard(lock_);
                  loop_ = &loop;
              }
              built_.notify_all();
              loop.run();
          })
    {
        std::unique_lock<std::mutex> guard(lock_);
        built_.wait(guard, [this] { return loop_ != nullptr; });
    }
    ~loop_thread()
    {
        loop_->post(nullptr);
        thread_.join();
    }
    loop_thread(const loop_thread&) = delete;
    loop_thread& operator=(const loop_thread&) = delete;

    quorvex::ipccmsg_loop& loop() { return *loop_; }

private:
    std::mutex lock_;
    std::condition_variable built_;
    quorvex::ipccmsg_loop* loop_ = nullptr;
    std::thread thread_;
};
