#pragma once
// Messages of 800 bytes or more travel over reliable UDP cut into numbered class-36 pieces of 800
// bytes; the receiver puts them back together. (length + 800) / 800 pieces: a length that is a
// multiple of 800 ends with an empty piece, which both sides expect.

#include "platform/tick_count.h"
#include "service/protocol/control_link_messages.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace quorvex {

constexpr int32_t kPieceSize = 800;
constexpr int32_t kMaxPieces = 255;  // the piece count is one byte

int32_t piece_count(int32_t length);

bool is_piece(int32_t msg_class, int32_t msg_type);

// The pieces of one message under the next process-wide sequence number (the first cut message
// carries 1). Empty when the message needs more pieces than a piece can number.
std::vector<SIPCCMsg_OCXService_SubTrans> cut_message(const char* data, int32_t length);

// Puts received pieces back together, per sender and sequence number. Memory stays bounded: a
// sequence whose next piece does not come within the age limit, or that is the oldest when too
// many are open, is dropped with a log line; so is one whose pieces contradict each other.
struct piece_limits {
    uint64_t max_age_ms = 30000;  // longest wait for the next piece of a sequence
    size_t max_open = 16;         // sequences being put together at once
};

class piece_assembler {
public:
    explicit piece_assembler(std::function<uint64_t()> clock = platform::tick_count, piece_limits limits = {});

    // Takes one encoded piece from the sender (network order). True when it completes its message:
    // whole and whole_length then hold the message's bytes.
    bool add(const char* data, int32_t length, uint32_t ip, uint16_t port, std::unique_ptr<char[]>& whole,
             int32_t& whole_length);

    size_t open_sequences() const { return open_.size(); }

private:
    struct key {
        uint32_t ip;
        uint16_t port;
        int32_t sequence;
        bool operator<(const key& o) const { return std::tie(ip, port, sequence) < std::tie(o.ip, o.port, o.sequence); }
    };
    struct sequence {
        int32_t count = 0;
        int32_t received = 0;
        uint64_t last_piece = 0;
        uint64_t opened = 0;
        std::vector<std::vector<char>> pieces;  // by index - 1; empty until its piece came
        std::vector<bool> arrived;
    };
    using open_map = std::map<key, sequence>;

    void expire(uint64_t now);
    void make_room();
    void drop(open_map::iterator it, const char* why);
    static std::unique_ptr<char[]> join(const sequence& s, int32_t& length);

    std::function<uint64_t()> clock_;
    piece_limits limits_;
    open_map open_;
};

}  // namespace quorvex
