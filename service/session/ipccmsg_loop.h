#pragma once
// The one thread on which everything of the agent runs. Transports, the timer service and engine
// callbacks hand their work in from their own threads; the loop runs the tasks one at a time in the
// order they arrived.

#include "service/foundation/messaging/transport_client.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvex {

class ipccmsg_loop {
public:
    using task = std::function<void()>;
    // (transport, message class, message type, bytes, length, source address and port in network order)
    using message_handler = std::function<void(const std::shared_ptr<transport_client>&, int32_t, int32_t,
                                               const char*, int32_t, uint32_t, uint16_t)>;

    // Received messages waiting beyond this many are dropped: a flood must not eat the memory.
    static constexpr size_t kDefaultMaxQueuedMessages = 100000;

    explicit ipccmsg_loop(size_t max_queued_messages = kDefaultMaxQueuedMessages);
    virtual ~ipccmsg_loop();  // pending tasks are destroyed without running
    ipccmsg_loop(const ipccmsg_loop&) = delete;
    ipccmsg_loop& operator=(const ipccmsg_loop&) = delete;

    // Appends a task; an empty task is the stop request. Any thread.
    void post(task t);
    // Waits for and removes the oldest task. Loop thread only.
    task take();
    // Serves the queue on the calling thread until it takes an empty task.
    void run();
    // On the thread that built the loop the task runs at once, elsewhere it is posted.
    void run_in_loop(task t);
    // The receive entry of every transport of the service; takes over the bytes.
    void on_transport_msg(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                          std::unique_ptr<char[]> data, int32_t length, uint32_t ip, uint16_t port);
    void set_handler(message_handler handler);

    bool running() const { return running_; }
    bool in_loop_thread() const { return std::this_thread::get_id() == owner_; }
    uint64_t dropped_messages() const;

private:
    void post_message(task t);
    static void handle(const message_handler& handler, const std::shared_ptr<transport_client>& transport,
                       int32_t msg_class, int32_t msg_type, const char* data, int32_t length, uint32_t ip,
                       uint16_t port);

    mutable std::mutex task_mutex_;
    std::condition_variable task_signal_;
    std::deque<task> tasks_;
    size_t queued_messages_ = 0;  // message tasks among tasks_
    const size_t max_queued_messages_;
    uint64_t dropped_messages_ = 0;
    std::mutex handler_mutex_;
    message_handler handler_;
    const std::thread::id owner_;
    bool running_ = false;
};

}  // namespace quorvex
