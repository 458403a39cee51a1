#include "service/session/ipccmsg_loop.h"

#include "service/foundation/Logging.h"
#include "service/protocol/state_names.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

namespace quorvex {
namespace {

constexpr uint64_t kDropLogInterval = 1000;

}  // namespace

ipccmsg_loop::ipccmsg_loop(size_t max_queued_messages)
    : max_queued_messages_(max_queued_messages), owner_(std::this_thread::get_id())
{
    if (!wake_.valid()) throw std::system_error(errno, std::generic_category(), "the loop's eventfd");
    LOG_DEBUG << "ipccmsg_loop constructed";
}

ipccmsg_loop::~ipccmsg_loop()
{
    LOG_DEBUG << "ipccmsg_loop destructed";
}

void ipccmsg_loop::post(task t)
{
    const std::lock_guard<std::mutex> lock(task_mutex_);
    push(std::move(t));
}

void ipccmsg_loop::push(task t)
{
    tasks_.push_back(std::move(t));
    wake();
}

// A sleeping loop is rung once; until it wakes, further tasks only queue.
void ipccmsg_loop::wake()
{
    if (!sleeping_) return;
    sleeping_ = false;
    wake_.ring();
}

ipccmsg_loop::task ipccmsg_loop::take()
{
    for (;;) {
        std::vector<pollfd> fds{{wake_.fd(), POLLIN, 0}};
        int timeout = -1;
        {
            const std::lock_guard<std::mutex> lock(task_mutex_);
            if (!tasks_.empty() && batch_left_ > 0) {
                --batch_left_;
                task t = std::move(tasks_.front());
                tasks_.pop_front();
                return t;
            }
            for (const auto& entry : watched_) fds.push_back({entry.first, POLLIN, 0});
            // Tasks still waiting: a look at the descriptors without sleeping, so that a steady stream
            // of tasks keeps no due timer or signal out.
            if (!tasks_.empty()) timeout = 0;
            sleeping_ = timeout != 0;
            in_poll_ = true;
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        {
            const std::lock_guard<std::mutex> lock(task_mutex_);
            sleeping_ = false;
            in_poll_ = false;
            ++polls_;
            batch_left_ = tasks_.size();
        }
        poll_returned_.notify_all();
        if (ready <= 0) continue;  // a signal
        if (fds[0].revents != 0) wake_.drain();
        for (size_t i = 1; i < fds.size(); ++i) {
            // Level-triggered: a descriptor still readable after its handler comes up at the next wait.
            if (fds[i].revents != 0) return [this, fd = fds[i].fd] { run_watched(fd); };
        }
    }
}

void ipccmsg_loop::watch(int fd, std::function<void()> on_readable)
{
    const std::lock_guard<std::mutex> lock(task_mutex_);
    watched_[fd] = std::make_shared<std::function<void()>>(std::move(on_readable));
    wake();  // a sleeping wait does not know the descriptor yet
}

void ipccmsg_loop::unwatch(int fd)
{
    {
        std::unique_lock<std::mutex> lock(task_mutex_);
        watched_.erase(fd);
        if (in_loop_thread()) return;
        // A poll() holds the descriptor's file open: a socket closed under it would go on listening
        // until the poll returns. The loop is rung out of it first.
        if (in_poll_) {
            const uint64_t seen = polls_;
            sleeping_ = true;  // ring even when a post already did
            wake();
            poll_returned_.wait(lock, [&] { return polls_ != seen; });
        }
    }
    // A handler that looked itself up before the erase may still run: wait for it.
    const std::lock_guard<std::mutex> running(watched_running_);
}

void ipccmsg_loop::run_watched(int fd)
{
    const std::lock_guard<std::mutex> running(watched_running_);
    watched_handler handler;
    {
        const std::lock_guard<std::mutex> lock(task_mutex_);
        const auto found = watched_.find(fd);
        if (found == watched_.end()) return;  // unwatched since the wait saw it
        handler = found->second;
    }
    (*handler)();
}

void ipccmsg_loop::run()
{
    running_ = true;
    for (;;) {
        task t = take();
        if (!t) break;
        t();
    }
    running_ = false;
}

void ipccmsg_loop::run_in_loop(task t)
{
    if (in_loop_thread()) {
        t();
        return;
    }
    post(std::move(t));
}

void ipccmsg_loop::set_handler(message_handler handler)
{
    const std::lock_guard<std::mutex> lock(handler_mutex_);
    handler_ = std::move(handler);
}

uint64_t ipccmsg_loop::dropped_messages() const
{
    const std::lock_guard<std::mutex> lock(task_mutex_);
    return dropped_messages_;
}

void ipccmsg_loop::on_transport_msg(const std::shared_ptr<transport_client>& transport, int32_t msg_class,
                                    int32_t msg_type, std::unique_ptr<char[]> data, int32_t length, uint32_t ip,
                                    uint16_t port)
{
    message_handler handler;
    {
        const std::lock_guard<std::mutex> lock(handler_mutex_);
        handler = handler_;
    }
    if (!handler) {
        LOG_WARN << "discard message";
        return;
    }
    std::shared_ptr<char[]> bytes(data.release(), std::default_delete<char[]>());
    post_message([this, handler = std::move(handler), transport, msg_class, msg_type, bytes, length, ip, port] {
        {
            const std::lock_guard<std::mutex> lock(task_mutex_);
            --queued_messages_;
        }
        handle(handler, transport, msg_class, msg_type, bytes.get(), length, ip, port);
    });
}

// A handler that throws is at fault, but one message must not end the service: it is dropped.
void ipccmsg_loop::handle(const message_handler& handler, const std::shared_ptr<transport_client>& transport,
                          int32_t msg_class, int32_t msg_type, const char* data, int32_t length, uint32_t ip,
                          uint16_t port)
{
    try {
        handler(transport, msg_class, msg_type, data, length, ip, port);
    } catch (const std::exception& e) {
        LOG_ERROR << "handler of " << msg_name(msg_class, msg_type) << " threw, message dropped: " << e.what();
    } catch (...) {
        LOG_ERROR << "handler of " << msg_name(msg_class, msg_type) << " threw, message dropped";
    }
}

// Only received messages count against the bound: timer callbacks and engine results always queue.
void ipccmsg_loop::post_message(task t)
{
    uint64_t dropped = 0;
    {
        const std::lock_guard<std::mutex> lock(task_mutex_);
        if (queued_messages_ < max_queued_messages_) {
            ++queued_messages_;
            push(std::move(t));
            return;
        }
        dropped = ++dropped_messages_;
    }
    // A flood must not flood the log as well: the first drop and every thousandth after it.
    if (dropped % kDropLogInterval == 1) {
        LOG_WARN << "message queue full, message dropped, dropped in all: " << static_cast<unsigned long long>(dropped);
    }
}

}  // namespace quorvex
