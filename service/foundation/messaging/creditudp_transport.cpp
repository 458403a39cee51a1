/*
 * Sends and receives encoded messages over one CCreditUDP socket. An outgoing message is
 * serialized and leaves as one packet or as several serialized pieces, in both cases through
 * send_packet(), which chooses the relay. Incoming payloads arrive through receive() or through
 * the callback set by deliver_to(), and both pass them to take(), which filters the source, joins
 * pieces and reads the class and type. The assembler is used without a lock here, so a transport
 * must be read in only one of these two ways, on one thread.
 */
#include "service/foundation/messaging/creditudp_transport.h"

#include "service/foundation/Logging.h"
#include "service/foundation/messaging/transport_trace.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/IPCCMsgExchanger.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace quorvex {

namespace {

constexpr int32_t kHeadSize = 8;  // message class and type

// The whole text must be a number: "8000" gives 8000, while an empty text, " 80" and "80x" are
// refused, the last because parsing stops before the end.
bool read_port(const std::string& text, int& port)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, port);
    return result.ec == std::errc() && result.ptr == end;
}

void read_head(const char* data, int32_t& msg_class, int32_t& msg_type)
{
    // Copied with memcpy because the buffer need not be aligned for an int32_t. The caller must
    // have checked that 8 bytes are there.
    std::memcpy(&msg_class, data, sizeof msg_class);
    std::memcpy(&msg_type, data + sizeof msg_class, sizeof msg_type);
}

}  // namespace

creditudp_transport::creditudp_transport(bool reliable, const std::string& port, const std::string& name,
                                         link_scope scope, const std::string& local_address)
    : name_(name), scope_(scope)
{
    int port_number = 0;
    // A port text that does not parse short-circuits the test, so no socket is opened for it.
    // Throwing from the constructor body skips the destructor, so a failed transport logs no
    // closing line.
    if (!read_port(port, port_number) ||
        !udp_.open(port_number, kSendBufferSize, kReceiveBufferSize, false, reliable,
                   local_address.empty() ? bind_address(scope) : local_address)) {
        throw std::string();  // the socket closes as the member unwinds
    }
    LOG_TRACE << "transport " << name_ << " opend, port=" << port;
}

creditudp_transport::~creditudp_transport() { LOG_TRACE << "transport " << name_ << " closed"; }

bool creditudp_transport::send(uint32_t ip, uint16_t port, bool direct, int max_sends, const SIPCCMessage& message)
{
    std::unique_ptr<char[]> bytes;
    int32_t length = 0;
    CIPCCMsgExchanger().Serialize(message, bytes, length);
    // An empty encoding never reaches the socket. The trace below is written either way, so it
    // records attempts, not successful sends.
    const bool sent = length > 0 && send_raw(bytes.get(), length, ip, port, direct, max_sends);
    trace_sent(name_, message, ip, port);
    return sent;
}

bool creditudp_transport::send_raw(const char* data, int32_t length, uint32_t ip, uint16_t port, bool direct,
                                   int max_sends)
{
    if (!data || length <= 0) return false;
    if (piece_count(length) == 1) return send_packet(data, length, ip, port, direct, max_sends);
    return send_pieces(data, length, ip, port, direct, max_sends);
}

bool creditudp_transport::send_packet(const char* data, int32_t length, uint32_t ip, uint16_t port, bool direct,
                                      int max_sends)
{
    // Zeros name no relay. The fields are atomic because set_udp_proxy() may change them while
    // another thread sends.
    const uint32_t relay_ip = direct ? 0 : relay_ip_.load();
    const uint16_t relay_port = direct ? 0 : relay_port_.load();
    return udp_.send(ip, port, data, length, max_sends, relay_ip, relay_port) > 0;
}

bool creditudp_transport::send_pieces(const char* data, int32_t length, uint32_t ip, uint16_t port, bool direct,
                                      int max_sends)
{
    const std::vector<SIPCCMsg_OCXService_SubTrans> pieces = cut_message(data, length);
    if (pieces.empty()) {
        LOG_ERROR << "transport " << name_ << " message of " << length << " bytes is too long to send";
        return false;
    }
    bool all_sent = true;
    for (const SIPCCMsg_OCXService_SubTrans& piece : pieces) {
        std::unique_ptr<char[]> bytes;
        int32_t piece_length = 0;
        CIPCCMsgExchanger().Serialize(piece, bytes, piece_length);
        // The send stands before && so that one refused piece does not stop the later ones from
        // being sent; the result is still false.
        all_sent = send_packet(bytes.get(), piece_length, ip, port, direct, max_sends) && all_sent;
    }
    return all_sent;
}

int creditudp_transport::receive(std::unique_ptr<char[]>& data, int32_t& msg_class, int32_t& msg_type, uint32_t& ip,
                                 uint16_t& port, std::string& error)
{
    char* raw = nullptr;
    const int length = udp_.receive(raw, ip, port);
    // Takes over the buffer before the length is tested, so the early return frees it too.
    std::unique_ptr<char[]> bytes(raw);
    if (length <= 0) return length;
    const int taken = take(bytes, length, msg_class, msg_type, ip, port, error);
    if (taken > 0) data = std::move(bytes);
    return taken;
}

void creditudp_transport::deliver_to(message_handler on_message, uint64_t after_ms)
{
    udp_.deliver_to(
        [this, on_message](const char* payload, int length, uint32_t ip, uint16_t port) {
            if (length <= 0) return;
            // The payload is only lent, while take() may replace the buffer and the handler keeps
            // it, so both need an owned copy.
            std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(length)]);
            std::memcpy(bytes.get(), payload, static_cast<size_t>(length));
            int32_t msg_class = 0;
            int32_t msg_type = 0;
            std::string error;
            const int taken = take(bytes, length, msg_class, msg_type, ip, port, error);
            if (taken > 0 && on_message) on_message(msg_class, msg_type, std::move(bytes), taken, ip, port);
        },
        after_ms);
}

// One received payload: checks its source, puts pieces together and reads its class and type.
// Positive: the whole message's length, its bytes left in bytes.
int creditudp_transport::take(std::unique_ptr<char[]>& bytes, int length, int32_t& msg_class, int32_t& msg_type,
                              uint32_t ip, uint16_t port, std::string& error)
{
    if (!accepts_source(scope_, ip)) {
        LOG_WARN << "transport " << name_ << " drops a datagram from " << ip_to_string(ip) << ":" << ntohs(port);
        return 0;
    }
    if (length >= kHeadSize) {
        read_head(bytes.get(), msg_class, msg_type);
        if (is_piece(msg_class, msg_type)) {
            std::unique_ptr<char[]> whole;
            int32_t whole_length = 0;
            // An incomplete message ends here with 0. With the last piece, bytes and length switch
            // to the joined message, whose own class and type replace those of the piece.
            if (!assembler_.add(bytes.get(), length, ip, port, whole, whole_length)) return 0;
            bytes = std::move(whole);
            length = whole_length;
            if (length >= kHeadSize) read_head(bytes.get(), msg_class, msg_type);
        }
    }
    // Tested after joining, so it covers short datagrams and short joined messages alike: 7 bytes
    // is an error, 8 is a bare head and passes.
    if (length < kHeadSize) {
        error = "message of " + std::to_string(length) + " bytes";
        LOG_WARN << "recieve error msg, error: " << error;
        return -1;
    }
    trace_received(name_, msg_class, msg_type, ip, port);
    return length;
}

void creditudp_transport::set_udp_proxy(uint32_t ip, uint16_t port)
{
    // Kept here for outgoing packets; the socket gets its own copy of the setting for what it
    // receives.
    relay_ip_ = ip;
    relay_port_ = port;
    udp_.set_relay(ip, port);
}

void creditudp_transport::close() { udp_.close(); }

}  // namespace quorvex
