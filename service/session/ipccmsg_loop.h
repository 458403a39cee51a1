#pragma once
// The one thread on which everything of the agent runs. Transports, the timer service and engine
// callbacks hand their work in from their own threads; the loop runs the tasks one at a time in the
// order they arrived. When no task waits, the loop sleeps in poll() on an eventfd that a post rings
// and on the descriptors it was asked to watch, whose handlers it then runs as tasks of its own.

#include "service/foundation/fd_watcher.h"
#include "service/foundation/wake_event.h"
#include "service/foundation/messaging/transport_client.h"

#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvex {

class ipccmsg_loop : public fd_watcher {
public:
    using task = std::function<void()>;
    // (transport, message class, message type, bytes, length, source address and port in network order)
    using message_handler = std::function<void(const std::shared_ptr<transport_client>&, int32_t, int32_t,
                                               const char*, int32_t, uint32_t, uint16_t)>;

    // Received messages waiting beyond this many are dropped: a flood must not eat the memory.
    static constexpr size_t kDefaultMaxQueuedMessages = 100000;

    explicit ipccmsg_loop(size_t max_queued_messages = kDefaultMaxQueuedMessages);
    ~ipccmsg_loop() override;  // pending tasks are destroyed without running
    ipccmsg_loop(const ipccmsg_loop&) = delete;
    ipccmsg_loop& operator=(const ipccmsg_loop&) = delete;

    // Appends a task; an empty task is the stop request. Any thread.
    void post(task t);
    // Waits for and removes the oldest task, or makes one of a watched descriptor that became
    // readable. The tasks waiting at one look at the descriptors are served before the next look.
    // Loop thread only.
    task take();
    // Serves the queue on the calling thread until it takes an empty task.
    void run();
    // On the thread that built the loop the task runs at once, elsewhere it is posted.
    void run_in_loop(task t);
    // The receive entry of every transport of the service; takes over the bytes.
    void on_transport_msg(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                          std::unique_ptr<char[]> data, int32_t length, uint32_t ip, uint16_t port);
    void set_handler(message_handler handler);
    void watch(int fd, std::function<void()> on_readable) override;
    void unwatch(int fd) override;

    bool running() const { return running_; }
    bool in_loop_thread() const { return std::this_thread::get_id() == owner_; }
    uint64_t dropped_messages() const;

private:
    using watched_handler = std::shared_ptr<std::function<void()>>;

    void post_message(task t);
    void push(task t);  // under task_mutex_
    void wake();        // under task_mutex_
    void run_watched(int fd);
    static void handle(const message_handler& handler, const std::shared_ptr<transport_client>& transport,
                       int32_t msg_class, int32_t msg_type, const char* data, int32_t length, uint32_t ip,
                       uint16_t port);

    mutable std::mutex task_mutex_;
    const wake_event wake_;  // rung by a post only while the loop sleeps
    bool sleeping_ = false;  // in poll() and not yet rung; under task_mutex_
    bool in_poll_ = false;   // under task_mutex_
    uint64_t polls_ = 0;     // poll() calls returned; under task_mutex_
    std::condition_variable poll_returned_;
    std::map<int, watched_handler> watched_;  // under task_mutex_
    std::mutex watched_running_;  // held while a watched handler runs, so that unwatch can wait for it
    std::deque<task> tasks_;
    size_t batch_left_ = 0;  // tasks served before the descriptors are looked at again; under task_mutex_
    size_t queued_messages_ = 0;  // message tasks among tasks_
    const size_t max_queued_messages_;
    uint64_t dropped_messages_ = 0;
    std::mutex handler_mutex_;
    message_handler handler_;
    const std::thread::id owner_;
    bool running_ = false;
};

}  // namespace quorvex
