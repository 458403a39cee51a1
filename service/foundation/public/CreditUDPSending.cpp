// The sending side of CCreditUDP: send() queues packets per peer. A peer's oldest packet leaves at
// once from send() when nothing is in flight to that peer, else from the ack that frees the way;
// re-sends, keep-alives and forgetting quiet peers happen on the reliable-UDP thread at their deadlines.
#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/public/CreditUDP.h"

#include <algorithm>
#include <arpa/inet.h>
#include <limits>

using namespace CreditUDP;

namespace {

int32_t following_id(int32_t id)
{
    // Past the largest id a peer starts again at 0, which its receiver takes as a new start.
    return id == std::numeric_limits<int32_t>::max() ? 0 : id + 1;
}

}  // namespace

int CCreditUDP::send(uint32_t ip, uint16_t port, const char* data, int length, int max_sends, uint32_t, uint16_t)
{
    if (!reliable_) return socket_.send_to(ip, port, data, length) ? length : -1;
    if (closed_) {
        LOG_WARN << "CCreditUDP::send on a closed socket to " << quorvex::ip_to_string(ip) << ":" << ntohs(port);
        return -1;
    }
    if (length < 0 || length > kTransmitLimit || (length > 0 && !data)) {
        LOG_ERROR << "CCreditUDP::send refused a payload of " << length << " bytes to " << quorvex::ip_to_string(ip)
                  << ":" << ntohs(port) << ", the most is " << kTransmitLimit;
        return -1;
    }

    pending_packet entry;
    header& h = entry.pkt.head;
    h.kind = kind_data;
    h.max_sends = max_sends;
    h.dest_ip = ip;
    h.dest_port = port;
    h.length = length;
    entry.pkt.payload.assign(data, data + length);

    const peer_key key{ip, port};
    const std::lock_guard<std::mutex> lock(send_mutex_);
    auto it = send_peers_.find(key);
    if (it == send_peers_.end()) {
        const uint64_t now = options_.clock();
        send_peer peer;
        peer.keep_alive = keep_alive_;
        peer.last_keep_alive = now;
        peer.last_transmission = now;
        it = send_peers_.emplace(key, std::move(peer)).first;
        h.id = 0;
    } else if (it->second.queue.size() >= options_.send_queue_limit) {
        LOG_WARN << "CCreditUDP send queue to " << quorvex::ip_to_string(ip) << ":" << ntohs(port) << " full ("
                 << static_cast<unsigned long long>(it->second.queue.size()) << " packets), payload of " << length << " bytes refused";
        return -1;
    } else {
        it->second.next_id = following_id(it->second.next_id);
        h.id = it->second.next_id;
    }
    it->second.queue.push_back(std::move(entry));
    const uint64_t now = options_.clock();
    service_peer(it->first, it->second, now);
    wake_sender_for(it->second, now);
    return length;
}

// Under the sender lock: the earliest moment any peer needs the sender side again.
void CCreditUDP::plan_sender(uint64_t now)
{
    sender_due_ = UINT64_MAX;
    for (const auto& entry : send_peers_) sender_due_ = std::min(sender_due_, peer_due(entry.second, now));
}

// When the sender side next has work for the peer: a re-send, or forgetting it once idle.
uint64_t CCreditUDP::peer_due(const send_peer& peer, uint64_t now) const
{
    uint64_t due = peer.last_transmission + options_.times.peer_idle;
    if (!peer.queue.empty()) {
        const pending_packet& head = peer.queue.front();
        due = std::min(due, head.pkt.head.send_count > 0 ? head.last_send + options_.times.resend_spacing : now);
    }
    return std::max(due, now);
}

// Under the sender lock, after a send or an ack changed the peer: the reliable-UDP thread hears of
// it only when the peer needs it before its planned wake.
void CCreditUDP::wake_sender_for(const send_peer& peer, uint64_t now)
{
    const uint64_t due = peer_due(peer, now);
    if (due >= sender_due_) return;
    sender_due_ = due;
    const uint64_t number = reactor_number_.load();
    if (number != 0) reactor::instance().wake_within(number, due - now);
}

void CCreditUDP::full_pass(uint64_t now)
{
    for (auto& entry : send_peers_) service_peer(entry.first, entry.second, now);
    for (auto it = send_peers_.begin(); it != send_peers_.end();) {
        if (now - it->second.last_transmission >= options_.times.peer_idle) {
            send_reset(it->first.ip, it->first.port);
            it = send_peers_.erase(it);
        } else {
            ++it;
        }
    }
}

void CCreditUDP::service_peer(const peer_key& key, send_peer& peer, uint64_t now)
{
    while (!peer.queue.empty()) {
        pending_packet& entry = peer.queue.front();
        header& h = entry.pkt.head;
        if (h.send_count > 0 && now - entry.last_send < options_.times.resend_spacing) return;
        // A packet with no maximum would otherwise hold every later packet of an unanswering peer.
        if (h.send_count > 0 && h.max_sends <= 0 && now - entry.first_send >= options_.times.peer_idle) {
            LOG_WARN << "CCreditUDP gave up packet " << h.id << " to " << quorvex::ip_to_string(key.ip) << ":"
                     << ntohs(key.port) << " after " << h.send_count << " sends without an ack";
            peer.queue.pop_front();
            continue;
        }

        send_keep_alive(key, peer, now);
        send_packet(entry.pkt);
        if (h.send_count == 0) entry.first_send = now;
        ++h.send_count;
        entry.last_send = now;
        if (h.max_sends > 0 && h.send_count >= h.max_sends) peer.queue.pop_front();
        peer.last_transmission = now;
        return;
    }
}

void CCreditUDP::send_keep_alive(const peer_key& key, send_peer& peer, uint64_t now)
{
    if (!peer.keep_alive || now - peer.last_keep_alive < options_.times.keep_alive_spacing) return;
    peer.last_keep_alive = now;
    socket_.send_to(key.ip, key.port, kKeepAlive, kKeepAliveSize);
}

void CCreditUDP::send_packet(const packet& pkt)
{
    transmit(pkt.head, pkt.payload.data(), static_cast<int>(pkt.payload.size()), pkt.head.dest_ip, pkt.head.dest_port);
}
