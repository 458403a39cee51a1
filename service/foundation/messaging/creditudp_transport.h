#pragma once
// Platform messages over one CCreditUDP: encodes and sends them, cutting long ones into pieces,
// receives them and puts pieces back together, and traces each message in the log.

#include "service/foundation/messaging/link_scope.h"
#include "service/foundation/messaging/message_fragments.h"
#include "service/foundation/public/CreditUDP.h"
#include "service/protocol/SIPCCMessage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorvex {

class creditudp_transport {
public:
    // (class, type, the encoded message, which the handler takes over, its length, source address
    // and port in network order).
    using message_handler =
        std::function<void(int32_t, int32_t, std::unique_ptr<char[]>, int32_t, uint32_t, uint16_t)>;

    static constexpr int kSendBufferSize = 4096;
    // Room for bursts: a login answer's pieces, a call's set-up messages from several servers and
    // the call-quality reports may land together; a datagram the kernel drops waits 400 ms for its
    // re-send. 256 KB holds over a hundred full datagrams.
    static constexpr int kReceiveBufferSize = 256 * 1024;

    // Opens the reliable UDP on the decimal port text (0: a port of the system's choice) at the
    // local address given, or the scope's address when none is. A port that cannot be opened
    // throws an empty std::string.
    creditudp_transport(bool reliable, const std::string& port, const std::string& name, link_scope scope,
                        const std::string& local_address = std::string());
    ~creditudp_transport();
    creditudp_transport(const creditudp_transport&) = delete;
    creditudp_transport& operator=(const creditudp_transport&) = delete;

    // Addresses and ports in network order. Each packet is sent at most max_sends times; the relay
    // is named to the socket unless the send is direct. False when the message encodes to nothing
    // or the socket refuses it (closed).
    bool send(uint32_t ip, uint16_t port, bool direct, int max_sends, const SIPCCMessage& message);
    bool send_raw(const char* data, int32_t length, uint32_t ip, uint16_t port, bool direct, int max_sends);

    // Waits for the next whole message (at most the socket's receive wait). Positive: its length,
    // with data, class, type and sender filled in. 0 or -1: nothing to hand on (time-out, a piece
    // of a message still incomplete, a datagram from a source out of scope, or a message under 8
    // bytes, which also fills error). Called by one thread only.
    int receive(std::unique_ptr<char[]>& data, int32_t& msg_class, int32_t& msg_type, uint32_t& ip, uint16_t& port,
                std::string& error);

    // Instead of receive(): from after_ms on, each whole message goes to the handler on the
    // reliable-UDP thread; what arrived before waits until then.
    void deliver_to(message_handler on_message, uint64_t after_ms);

    // The UDP relay (network order; 0, 0 for none), whose headers the socket then believes.
    void set_udp_proxy(uint32_t ip, uint16_t port);

    // Ends a pending receive; nothing is sent or received afterwards.
    void close();

    const std::string& name() const { return name_; }
    int local_port() const { return udp_.local_port(); }  // host order

private:
    bool send_packet(const char* data, int32_t length, uint32_t ip, uint16_t port, bool direct, int max_sends);
    bool send_pieces(const char* data, int32_t length, uint32_t ip, uint16_t port, bool direct, int max_sends);
    int take(std::unique_ptr<char[]>& bytes, int length, int32_t& msg_class, int32_t& msg_type, uint32_t ip,
             uint16_t port, std::string& error);

    const std::string name_;
    const link_scope scope_;
    CCreditUDP udp_;
    std::atomic<uint32_t> relay_ip_{0};
    std::atomic<uint16_t> relay_port_{0};
    piece_assembler assembler_;  // the thread of receive() or of the handler only
};

}  // namespace quorvex
