// The receiving side of CCreditUDP: datagrams, acks, the duplicate filter and the queue of received
// payloads, all on the reliable-UDP thread.
#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/public/CreditUDP.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>

using namespace CreditUDP;

void CCreditUDP::receive_one()
{
    buffer_ptr buffer = pool_.take();
    char* data = buffer->data;
    uint32_t ip = 0;
    uint16_t port = 0;
    const int size = socket_.receive(data, kBufferSize, ip, port);
    if (size < 0 || (reliable_ && stop_)) {
        pool_.give(std::move(buffer));
        return;
    }
    if (reliable_) {
        handle_datagram(std::move(buffer), size, ip, port);
        return;
    }
    buffer->length = size;  // plain mode: the bytes as they came
    buffer->ip = ip;
    buffer->port = port;
    queue_payload(std::move(buffer));
}

void CCreditUDP::handle_datagram(buffer_ptr buffer, int size, uint32_t ip, uint16_t port)
{
    header h;
    const char* payload = nullptr;
    if (!unseal(cipher_, buffer->data, size, h, payload)) {
        pool_.give(std::move(buffer));
        return;
    }
    h.source_ip = ip;
    h.source_port = port;
    switch (h.kind) {
    case kind_data:
        on_data(std::move(buffer), h, payload);
        return;
    case kind_ack:
        on_ack(h);
        break;
    case kind_reset:
        on_reset(h);
        break;
    default:
        break;
    }
    pool_.give(std::move(buffer));
}

void CCreditUDP::on_data(buffer_ptr buffer, const header& h, const char* payload)
{
    send_ack(h);  // a repeat is acknowledged again: the first ack may have been lost
    bool duplicate = false;
    {
        const std::lock_guard<std::mutex> lock(recv_mutex_);
        duplicate = is_duplicate(recv_key{h.source_ip, h.source_port, h.dest_port}, h.id, options_.clock());
    }
    if (duplicate) {
        pool_.give(std::move(buffer));
        return;
    }
    std::memmove(buffer->data, payload, static_cast<size_t>(h.length));
    buffer->length = h.length;
    buffer->ip = h.source_ip;
    buffer->port = h.source_port;
    queue_payload(std::move(buffer));
}

void CCreditUDP::on_ack(const header& h)
{
    const std::lock_guard<std::mutex> lock(send_mutex_);
    const auto it = send_peers_.find(peer_key{h.source_ip, h.source_port});
    if (it == send_peers_.end()) return;
    auto& queue = it->second.queue;
    if (!queue.empty() && queue.front().pkt.head.id == h.id) queue.pop_front();
    // The next packet leaves now rather than at the sender side's next deadline, and a re-send
    // the ack made needless no longer wakes the thread.
    const uint64_t now = options_.clock();
    service_peer(it->first, it->second, now);
    plan_sender(now);
}

void CCreditUDP::on_reset(const header& h)
{
    {
        const std::lock_guard<std::mutex> lock(send_mutex_);
        send_peers_.erase(peer_key{h.source_ip, h.source_port});
    }
    const std::lock_guard<std::mutex> lock(recv_mutex_);
    recv_peers_.erase(recv_key{h.source_ip, h.source_port, h.dest_port});
}

void CCreditUDP::send_ack(const header& data)
{
    header ack;
    ack.id = data.id;
    ack.kind = kind_ack;
    ack.dest_ip = data.source_ip;
    ack.dest_port = data.source_port;
    ack.source_ip = data.dest_ip;
    ack.source_port = data.dest_port;
    transmit(ack, nullptr, 0, ack.dest_ip, ack.dest_port);
}

// Ids grow per sender; 0 starts a sender afresh (it forgot us), but a repeated 0 soon after is a re-send.
bool CCreditUDP::is_duplicate(const recv_key& key, int32_t id, uint64_t now)
{
    const auto it = recv_peers_.find(key);
    if (it == recv_peers_.end()) {
        if (recv_peers_.size() >= options_.receiver_limit) forget_quietest_receiver();
        recv_peers_.emplace(key, recv_peer{id, now});
        next_expiry_ = std::min(next_expiry_, now + options_.times.peer_idle);
        return false;
    }
    recv_peer& record = it->second;
    bool duplicate = true;
    if (id == record.last_id) {
        duplicate = !(id == 0 && now - record.last_time > options_.times.id0_window);
    } else if (id > record.last_id || id == 0) {
        record.last_id = id;
        duplicate = false;
    }
    record.last_time = now;
    return duplicate;
}

// Under the receiver lock. No reset goes out: the sender may be forged, and a real one that
// speaks again simply starts a new record.
void CCreditUDP::forget_quietest_receiver()
{
    auto quietest = recv_peers_.begin();
    for (auto it = recv_peers_.begin(); it != recv_peers_.end(); ++it) {
        if (it->second.last_time < quietest->second.last_time) quietest = it;
    }
    if (quietest == recv_peers_.end()) return;
    if (!receivers_full_logged_) {
        LOG_WARN << "CCreditUDP keeps " << static_cast<unsigned long long>(options_.receiver_limit)
                 << " senders; the quietest are forgotten to make room";
        receivers_full_logged_ = true;
    }
    recv_peers_.erase(quietest);
}

void CCreditUDP::queue_payload(buffer_ptr buffer)
{
    buffer_ptr dropped;
    {
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        if (receive_queue_.size() >= options_.receive_queue_limit && !receive_queue_.empty()) {
            dropped = std::move(receive_queue_.front());
            receive_queue_.pop_front();
        }
        receive_queue_.push_back(std::move(buffer));
        waiting_payloads_ = receive_queue_.size();
        queue_cv_.notify_one();
    }
    if (dropped) {
        LOG_WARN << "CCreditUDP receive queue full, dropped the oldest message of " << dropped->length
                 << " bytes from " << quorvex::ip_to_string(dropped->ip) << ":" << ntohs(dropped->port);
        pool_.give(std::move(dropped));
    }
}

// Senders quiet for the idle time are reset and forgotten.
void CCreditUDP::expire_receivers()
{
    const uint64_t now = options_.clock();
    if (now - last_housekeeping_ < options_.times.housekeeping) return;
    last_housekeeping_ = now;
    const std::lock_guard<std::mutex> lock(recv_mutex_);
    if (recv_peers_.size() < options_.receiver_limit) receivers_full_logged_ = false;
    next_expiry_ = UINT64_MAX;
    for (auto it = recv_peers_.begin(); it != recv_peers_.end();) {
        if (now - it->second.last_time >= options_.times.peer_idle) {
            send_reset(it->first.ip, it->first.port);
            it = recv_peers_.erase(it);
        } else {
            next_expiry_ = std::min(next_expiry_, it->second.last_time + options_.times.peer_idle);
            ++it;
        }
    }
}

// When the first record may fall quiet, but no sooner than the next look is allowed.
uint64_t CCreditUDP::receiver_due() const
{
    return std::max(next_expiry_, last_housekeeping_ + options_.times.housekeeping);
}
