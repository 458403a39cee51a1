#pragma once
// Reliable, enciphered datagrams over one UDP socket. Each peer (IPv4 address and port) gets its
// own packet ids; delivery to a peer is stop-and-wait: only its oldest unacknowledged packet is on
// the wire, re-sent until acknowledged or its maximum of sends is spent. Receivers acknowledge
// every data packet, drop duplicates and queue the payloads for receive() or hand them to a handler.
// All of it runs on the process's one reliable-UDP thread (CreditUDPReactor.h). A plain mode sends
// and receives bare datagrams with no header, cipher or thread.

#include "platform/tick_count.h"
#include "service/foundation/public/AES.h"
#include "service/foundation/public/CreditUDPBuffers.h"
#include "service/foundation/public/CreditUDPPacket.h"
#include "service/foundation/public/CreditUDPReactor.h"
#include "service/foundation/public/TransportKey.h"
#include "service/foundation/public/UDPSocket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace CreditUDP {

// Milliseconds. Tests shorten them or drive them with their own clock.
struct timing {
    // Longest sleep of the socket's work. The thread sleeps until the next re-send, expiry or
    // datagram; only a test on a clock of its own needs a cap, to notice the clock move.
    uint64_t longest_sleep = UINT64_MAX;
    uint64_t resend_spacing = 400;     // least time between two sends of one packet
    uint64_t keep_alive_spacing = 1500;
    uint64_t peer_idle = 15000;        // a peer quiet this long is reset and forgotten
    uint64_t id0_window = 3000;        // a repeated id 0 is new again after this
    uint64_t housekeeping = 50;        // least time between two looks for quiet receivers
    uint64_t receive_wait = 5000;      // longest wait of receive()
};

struct options {
    timing times;
    std::function<uint64_t()> clock = platform::tick_count;
    size_t receive_queue_limit = 1024;  // payloads waiting for receive(); the oldest is dropped
    // Packets waiting for one peer that does not acknowledge; past this send() refuses.
    size_t send_queue_limit = 1024;
    // Senders whose packet ids the receiver keeps. The service hears a few servers and peer agents;
    // past this the record quiet for longest makes room, so forged senders cannot grow it.
    size_t receiver_limit = 4096;
};

// Ordered by address, then port, as the unsigned values held (network order).
struct peer_key {
    uint32_t ip = 0;
    uint16_t port = 0;
    bool operator<(const peer_key& o) const { return std::tie(ip, port) < std::tie(o.ip, o.port); }
};

struct packet {
    header head;
    std::vector<char> payload;
};

struct pending_packet {
    packet pkt;
    uint64_t first_send = 0;  // valid once pkt.head.send_count > 0
    uint64_t last_send = 0;
};

struct send_peer {
    int32_t next_id = 0;
    bool keep_alive = false;
    uint64_t last_keep_alive = 0;
    uint64_t last_transmission = 0;
    std::deque<pending_packet> queue;
};

// A sender as the receiver tells it apart: its address and port and the port it addressed.
struct recv_key {
    uint32_t ip = 0;
    uint16_t port = 0;
    uint16_t dest_port = 0;
    bool operator<(const recv_key& o) const
    {
        return std::tie(ip, port, dest_port) < std::tie(o.ip, o.port, o.dest_port);
    }
};

struct recv_peer {
    int32_t last_id = 0;
    uint64_t last_time = 0;
};

}  // namespace CreditUDP

class CCreditUDP {
public:
    // A received payload with its sender (network order), on the reliable-UDP thread.
    using payload_handler = std::function<void(const char* data, int length, uint32_t ip, uint16_t port)>;

    // Enciphers with the process-wide transport key.
    CCreditUDP();
    CCreditUDP(const quorvex::transport_key& key, CreditUDP::options options);
    CCreditUDP(const CCreditUDP&) = delete;
    CCreditUDP& operator=(const CCreditUDP&) = delete;
    virtual ~CCreditUDP();

    // Binds the socket; in reliable mode the reliable-UDP thread serves it from then on. False when
    // the socket cannot be set up.
    bool open(int port, int send_buffer_size, int receive_buffer_size, bool keep_alive, bool reliable,
              const std::string& local_address);

    // Addresses and ports in network order. Reliable mode queues a packet of at most 1000 bytes and
    // returns the length; -1 for a longer payload, a peer whose queue is full or a closed socket. Plain mode sends the bytes as
    // they are and returns the length, or -1. The relay address is accepted and not used: reliable
    // datagrams always go straight to their destination.
    int send(uint32_t ip, uint16_t port, const char* data, int length, int max_sends, uint32_t relay_ip = 0,
             uint16_t relay_port = 0);

    // The next payload with its sender; data is a new array (array delete), null for an empty
    // payload. -1 and null when none comes within the receive wait or the socket is stopping.
    int receive(char*& data, uint32_t& ip, uint16_t& port);

    // From after_ms on, payloads go to the handler on the reliable-UDP thread instead of waiting for
    // receive(), those already waiting first (plain mode: datagrams as they come). Use one or the other.
    void deliver_to(payload_handler handler, uint64_t after_ms);

    // Resets every known peer and discards every queued packet and payload; a second call does nothing.
    bool close();

    // The UDP relay whose "proxyrsp" headers are believed (network order; 0, 0 believes none).
    void set_relay(uint32_t ip, uint16_t port);
    int local_port() const { return socket_.local_port(); }

private:
    // On the reliable-UDP thread: one datagram when readable, then what is due. Returns the
    // milliseconds until the next work.
    uint64_t serve(bool readable);
    void hand_on_payloads(uint64_t now);

    // Receiving side.
    void receive_one();
    void handle_datagram(CreditUDP::buffer_ptr buffer, int size, uint32_t ip, uint16_t port);
    void on_data(CreditUDP::buffer_ptr buffer, const CreditUDP::header& h, const char* payload);
    void on_ack(const CreditUDP::header& h);
    void on_reset(const CreditUDP::header& h);
    void send_ack(const CreditUDP::header& data);
    bool is_duplicate(const CreditUDP::recv_key& key, int32_t id, uint64_t now);
    void queue_payload(CreditUDP::buffer_ptr buffer);
    void expire_receivers();
    uint64_t receiver_due() const;
    void forget_quietest_receiver();

    // Sending side.
    void full_pass(uint64_t now);
    void plan_sender(uint64_t now);
    void service_peer(const CreditUDP::peer_key& key, CreditUDP::send_peer& peer, uint64_t now);
    void send_keep_alive(const CreditUDP::peer_key& key, CreditUDP::send_peer& peer, uint64_t now);
    void send_packet(const CreditUDP::packet& pkt);
    uint64_t peer_due(const CreditUDP::send_peer& peer, uint64_t now) const;
    void wake_sender_for(const CreditUDP::send_peer& peer, uint64_t now);

    void send_reset(uint32_t ip, uint16_t port);
    void transmit(const CreditUDP::header& h, const char* body, int body_length, uint32_t ip, uint16_t port);

    const CreditUDP::options options_;
    CRijndael cipher_;

    std::atomic<bool> stop_{true};
    std::atomic<bool> closed_{true};
    bool reliable_ = false;
    bool keep_alive_ = false;

    CUDPSocket socket_;

    std::atomic<uint64_t> reactor_number_{0};  // 0 while the reliable-UDP thread does not serve the socket

    std::mutex send_mutex_;  // sender-side peers and their queues
    uint64_t sender_due_ = UINT64_MAX;  // under send_mutex_: the earliest re-send or idle peer
    std::map<CreditUDP::peer_key, CreditUDP::send_peer> send_peers_;

    std::mutex recv_mutex_;  // receiver-side records
    std::map<CreditUDP::recv_key, CreditUDP::recv_peer> recv_peers_;
    uint64_t last_housekeeping_ = 0;  // reliable-UDP thread only
    uint64_t next_expiry_ = UINT64_MAX;  // reliable-UDP thread only: no record is quiet for long before this
    bool receivers_full_logged_ = false;  // under recv_mutex_

    std::mutex queue_mutex_;  // received payloads
    std::condition_variable queue_cv_;
    std::deque<CreditUDP::buffer_ptr> receive_queue_;
    std::atomic<size_t> waiting_payloads_{0};  // receive_queue_'s size, read without the lock
    payload_handler handler_;  // under queue_mutex_
    uint64_t deliver_from_ = 0;  // under queue_mutex_: the handler takes payloads from then on

    CreditUDP::buffer_pool pool_;
};
