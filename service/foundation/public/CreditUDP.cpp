/*
 * Moves payloads between one UDP socket and its callers, with the reactor driving the reliable
 * mode. The reactor calls serve, which reads a datagram, expires quiet receivers, runs the sending
 * pass when it is due and hands waiting payloads to the handler, then returns how long it may
 * sleep. Without a handler, receive() takes payloads from the same queue. Sending peers, receiver
 * records and the payload queue each have a mutex of their own. The reactor's callback holds a
 * pointer to the object, so close() removes it before the state is torn down.
 */
#include "service/foundation/public/CreditUDP.h"

#include <chrono>
#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

using namespace CreditUDP;

namespace {

constexpr auto kReceiveSpin = std::chrono::microseconds(50);

}  // namespace

CCreditUDP::CCreditUDP() : CCreditUDP(quorvex::process_transport_key(), options{}) {}

CCreditUDP::CCreditUDP(const quorvex::transport_key& key, options options) : options_(std::move(options))
{
    cipher_.MakeKey(key.data(), static_cast<int>(key.size()));
}

CCreditUDP::~CCreditUDP() { close(); }

bool CCreditUDP::open(int port, int send_buffer_size, int receive_buffer_size, bool keep_alive, bool reliable,
                      const std::string& local_address)
{
    stop_ = !reliable;
    // Cleared before the steps that can fail, so close() still does its work after a failed open.
    closed_ = false;
    reliable_ = reliable;
    keep_alive_ = keep_alive;
    // Opening again first drops the earlier registration, which belongs to the old socket handle.
    if (reactor_number_ != 0) reactor::instance().remove(reactor_number_.exchange(0));
    if (!socket_.Init(port, receive_buffer_size, send_buffer_size, local_address)) return false;
    if (reliable) {
        reactor_number_ = reactor::instance().add(socket_.handle(), [this](bool readable) { return serve(readable); });
        if (reactor_number_ == 0) return false;
    }
    return true;
}

void CCreditUDP::deliver_to(payload_handler handler, uint64_t after_ms)
{
    {
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        handler_ = std::move(handler);
        // Kept as an absolute time: after_ms of 200 at clock 1000 hands payloads on from 1200.
        deliver_from_ = options_.clock() + after_ms;
    }
    // A plain socket is read by the reliable-UDP thread only once its payloads go to a handler.
    if (!reliable_ && reactor_number_ == 0 && socket_.handle() >= 0)
        reactor_number_ = reactor::instance().add(socket_.handle(), [this](bool readable) { return serve(readable); });
    // The thread may be asleep until a later due time; without this, payloads already queued could
    // wait past deliver_from_.
    if (reactor_number_ != 0) reactor::instance().wake_within(reactor_number_, after_ms);
}

uint64_t CCreditUDP::serve(bool readable)
{
    if (readable) receive_one();
    // On every pass, busy or idle: steady traffic from one sender must not keep the others.
    expire_receivers();
    // One clock reading serves the sending pass, the hand-over and the wait, so they agree on what
    // is due.
    const uint64_t now = options_.clock();
    uint64_t due = receiver_due();
    {
        const std::lock_guard<std::mutex> lock(send_mutex_);
        if (now >= sender_due_) {
            full_pass(now);
            plan_sender(now);
        }
        due = std::min(due, sender_due_);
    }
    hand_on_payloads(now);
    {
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        // Payloads held back for deliver_from_ must shorten the sleep: at 1000 with deliver_from_
        // 1200, the wait is at most 200.
        if (handler_ && !receive_queue_.empty()) due = std::min(due, deliver_from_);
    }
    // A due time already past gives 0 instead of wrapping the unsigned subtraction.
    const uint64_t wait = due > now ? due - now : 0;
    return std::min(wait, options_.times.longest_sleep);
}

// Once the handler may have them, every waiting payload goes to it outside the queue lock.
void CCreditUDP::hand_on_payloads(uint64_t now)
{
    std::deque<buffer_ptr> ready;
    payload_handler handler;
    {
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        if (!handler_ || receive_queue_.empty() || now < deliver_from_) return;
        // Taking the whole queue and a copy of the handler lets the calls run unlocked, so a
        // handler may itself call deliver_to, which locks queue_mutex_.
        ready.swap(receive_queue_);
        waiting_payloads_ = 0;
        handler = handler_;
    }
    for (buffer_ptr& buffer : ready) {
        // The buffer returns to the pool right after the call, so a handler must copy what it
        // wants to keep.
        handler(buffer->data, buffer->length, buffer->ip, buffer->port);
        pool_.give(std::move(buffer));
    }
}

int CCreditUDP::receive(char*& data, uint32_t& ip, uint16_t& port)
{
    data = nullptr;
    if (!reliable_) return socket_.receive(data, kBufferSize, ip, port);

    buffer_ptr item;
    {
        // A reply often comes within microseconds of a send: looking for it a moment before sleeping
        // saves the reliable-UDP thread waking this one.
        const auto spin_until = std::chrono::steady_clock::now() + kReceiveSpin;
        // The count is only a hint read without the lock; the wait below tests the queue itself
        // under the lock.
        while (waiting_payloads_.load() == 0 && !stop_ && std::chrono::steady_clock::now() < spin_until)
            std::this_thread::yield();
        std::unique_lock<std::mutex> lock(queue_mutex_);
        const bool ready = queue_cv_.wait_for(lock, std::chrono::milliseconds(options_.times.receive_wait),
                                              [this] { return stop_ || !receive_queue_.empty(); });
        // Stopping wins over waiting payloads: -1 is returned even if the queue still holds some.
        if (!ready || stop_) return -1;
        item = std::move(receive_queue_.front());
        receive_queue_.pop_front();
        waiting_payloads_ = receive_queue_.size();
    }
    const int length = item->length;
    // An empty payload leaves data null and returns 0, which a caller can tell from the -1 of a
    // timeout.
    if (length > 0) {
        data = new char[length];
        std::memcpy(data, item->data, static_cast<size_t>(length));
    }
    ip = item->ip;
    port = item->port;
    pool_.give(std::move(item));
    return length;
}

bool CCreditUDP::close()
{
    // The exchange lets a single caller through. closed_ starts true, so an object that was never
    // opened has nothing to do here.
    if (closed_.exchange(true)) return true;
    stop_ = true;

    if (reactor_number_ != 0) reactor::instance().remove(reactor_number_.exchange(0));
    {
        // Passing through the mutex after stop_ is set means a receiver has either seen stop_ or
        // is already waiting; otherwise it could miss the notification and sleep out its full
        // wait.
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        queue_cv_.notify_all();
    }

    if (reliable_) {
        // queue_mutex_ is held while the other two are taken in turn, so code holding either of
        // those must not then lock queue_mutex_. The resets need the socket, which is therefore
        // closed last.
        const std::lock_guard<std::mutex> queue_lock(queue_mutex_);
        {
            const std::lock_guard<std::mutex> lock(send_mutex_);
            for (const auto& entry : send_peers_) send_reset(entry.first.ip, entry.first.port);
            send_peers_.clear();
        }
        {
            const std::lock_guard<std::mutex> lock(recv_mutex_);
            for (const auto& entry : recv_peers_) send_reset(entry.first.ip, entry.first.port);
            recv_peers_.clear();
        }
        for (buffer_ptr& buffer : receive_queue_) pool_.give(std::move(buffer));
        receive_queue_.clear();
        waiting_payloads_ = 0;
    }
    socket_.close();
    return true;
}

void CCreditUDP::set_relay(uint32_t ip, uint16_t port) { socket_.set_relay(ip, port); }

void CCreditUDP::send_reset(uint32_t ip, uint16_t port)
{
    header h;
    h.kind = kind_reset;
    h.dest_ip = ip;
    h.dest_port = port;
    // The null body goes out as four zero bytes while the header's length stays 0: 56 plain bytes
    // become 64 enciphered, 66 with the trailer.
    transmit(h, nullptr, kResetBodySize, ip, port);
}

void CCreditUDP::transmit(const header& h, const char* body, int body_length, uint32_t ip, uint16_t port)
{
    buffer_ptr buffer = pool_.take();
    const int size = seal(cipher_, h, body, body_length, buffer->data);
    socket_.send_to(ip, port, buffer->data, size);
    pool_.give(std::move(buffer));
}
