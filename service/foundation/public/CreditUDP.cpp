#include "service/foundation/public/CreditUDP.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace CreditUDP;

namespace {

constexpr const char* kLoopback = "127.0.0.1";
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
    closed_ = false;
    reliable_ = reliable;
    keep_alive_ = keep_alive;
    local_address_ = local_address;
    const bool ok = socket_.Init(port, receive_buffer_size, send_buffer_size, local_address);
    if (reliable) {
        if (!recv_thread_.joinable()) recv_thread_ = std::thread(&CCreditUDP::RecvProcRun, this);
        if (!send_thread_.joinable()) send_thread_ = std::thread(&CCreditUDP::SendProcRun, this);
    }
    return ok;
}

int CCreditUDP::receive(char*& data, uint32_t& ip, uint16_t& port)
{
    data = nullptr;
    if (!reliable_) return socket_.receive(data, kBufferSize, ip, port);

    buffer_ptr item;
    {
        // A reply often comes within microseconds of a send: looking for it a moment before sleeping
        // saves the receiver thread waking this one.
        const auto spin_until = std::chrono::steady_clock::now() + kReceiveSpin;
        while (waiting_payloads_.load() == 0 && !stop_ && std::chrono::steady_clock::now() < spin_until)
            std::this_thread::yield();
        std::unique_lock<std::mutex> lock(queue_mutex_);
        const bool ready = queue_cv_.wait_for(lock, std::chrono::milliseconds(options_.times.receive_wait),
                                              [this] { return stop_ || !receive_queue_.empty(); });
        if (!ready || stop_) return -1;
        item = std::move(receive_queue_.front());
        receive_queue_.pop_front();
        waiting_payloads_ = receive_queue_.size();
    }
    const int length = item->length;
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
    if (closed_.exchange(true)) return true;
    stop_ = true;

    if (recv_thread_.joinable() || send_thread_.joinable()) {
        send_wake_datagram();
        {
            const std::lock_guard<std::mutex> lock(queue_mutex_);
            queue_cv_.notify_all();
        }
        if (recv_thread_.joinable()) recv_thread_.join();
        {
            const std::lock_guard<std::mutex> lock(send_mutex_);
            send_cv_.notify_all();
        }
        if (send_thread_.joinable()) send_thread_.join();
    }

    if (reliable_) {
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

// Ends the receiver's 50 ms wait at once; when it cannot be sent the wait simply runs out.
void CCreditUDP::send_wake_datagram()
{
    const bool any_address = local_address_.empty() || local_address_ == "0.0.0.0";
    const char nothing = 0;
    socket_.send_to(socket_.local_port(), &nothing, 0, any_address ? kLoopback : local_address_);
}

void CCreditUDP::send_reset(uint32_t ip, uint16_t port)
{
    header h;
    h.kind = kind_reset;
    h.dest_ip = ip;
    h.dest_port = port;
    transmit(h, nullptr, kResetBodySize, ip, port);
}

void CCreditUDP::transmit(const header& h, const char* body, int body_length, uint32_t ip, uint16_t port)
{
    buffer_ptr buffer = pool_.take();
    const int size = seal(cipher_, h, body, body_length, buffer->data);
    socket_.send_to(ip, port, buffer->data, size);
    pool_.give(std::move(buffer));
}
