/*
 * Cuts long messages into numbered pieces and rebuilds them from pieces that may arrive in any
 * order. cut_message gives the pieces of a message one shared sequence number;
 * piece_assembler::add decodes a received piece, files it under sender and sequence, and joins the
 * payloads once every slot is filled. Unfinished sequences live in one map, which expire and
 * make_room keep small by way of drop. The assembler takes no lock, so calls on one object must
 * not overlap.
 */
#include "service/foundation/messaging/message_fragments.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/wire_fragment.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace quorvex {

namespace {

// Atomic so that messages cut on several threads at once get different numbers; the receiver tells
// their pieces apart by them.
std::atomic<int32_t> g_piece_sequence{0};

// class, type, sequence, count and index come before the payload's length
constexpr size_t kPayloadLengthOffset = 14;

// The decoder reads a payload length over the limit as an empty piece; here such a piece is
// malformed, not the empty last piece of a message cut at a multiple of the piece size.
bool length_over_limit(const char* data, int32_t length)
{
    // The negative case must be caught before the cast, which would turn it into a huge size.
    if (length < 0 || static_cast<size_t>(length) < kPayloadLengthOffset + 2) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(data + kPayloadLengthOffset);
    // The length is stored low byte first: 0x20 0x03 is 800.
    return static_cast<size_t>(b[0] | (b[1] << 8)) > wire::kPiecePayloadLimit;
}

}  // namespace

// A length of 799 gives 1, 800 gives 2 and 1600 gives 3, the last piece being empty.
int32_t piece_count(int32_t length) { return (length + kPieceSize) / kPieceSize; }

bool is_piece(int32_t msg_class, int32_t msg_type)
{
    return msg_class == Class_OCXService && msg_type == Type_OCXService_SubTrans;
}

std::vector<SIPCCMsg_OCXService_SubTrans> cut_message(const char* data, int32_t length)
{
    std::vector<SIPCCMsg_OCXService_SubTrans> pieces;
    const int32_t count = piece_count(length);
    // Tested before the count is narrowed to one byte. The longest message that passes has 203999
    // bytes; 204000 would need 256 pieces.
    if (count > kMaxPieces) return pieces;
    const int32_t sequence = ++g_piece_sequence;
    pieces.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        SIPCCMsg_OCXService_SubTrans& piece = pieces[static_cast<size_t>(i)];
        const int32_t offset = i * kPieceSize;
        piece.sequence = sequence;
        piece.pieceCount = static_cast<uint8_t>(count);
        piece.pieceIndex = static_cast<uint8_t>(i + 1);
        // Only the last piece can be short: 1700 bytes give 800, 800 and 100, and 1600 give 800,
        // 800 and 0.
        piece.payload.assign(data + offset, static_cast<size_t>(std::min(kPieceSize, length - offset)));
    }
    return pieces;
}

piece_assembler::piece_assembler(std::function<uint64_t()> clock, piece_limits limits)
    : clock_(std::move(clock)), limits_(limits)
{
}

bool piece_assembler::add(const char* data, int32_t length, uint32_t ip, uint16_t port,
                          std::unique_ptr<char[]>& whole, int32_t& whole_length)
{
    const uint64_t now = clock_();
    // No timer runs, so old sequences go only when a piece arrives. Doing this before the lookup
    // keeps a late piece from reviving an expired sequence.
    expire(now);

    SIPCCMsg_OCXService_SubTrans piece;
    const bool read = CIPCCMsgExchanger().Deserialize(data, length, piece);
    const int32_t count = piece.pieceCount;
    const int32_t index = piece.pieceIndex;
    // The index range guards the slot access below, and a count under 2 is refused because a
    // single piece would not have been cut.
    if (!read || length_over_limit(data, length) || count < 2 || index < 1 || index > count ||
        piece.payload.size() > static_cast<size_t>(kPieceSize)) {
        LOG_WARN << "drop malformed message piece from " << ip_to_string(ip) << ":" << ntohs(port);
        return false;
    }

    const key k{ip, port, piece.sequence};
    auto it = open_.find(k);
    if (it == open_.end()) {
        // Room is made before the insertion, so the default limit of 16 is not exceeded even
        // briefly.
        make_room();
        sequence s;
        s.count = count;
        s.opened = now;
        s.pieces.resize(static_cast<size_t>(count));
        s.arrived.resize(static_cast<size_t>(count), false);
        it = open_.emplace(k, std::move(s)).first;
    } else if (it->second.count != count) {
        // The contradicting piece is discarded along with those already held.
        drop(it, "its pieces disagree on their count");
        return false;
    }

    sequence& s = it->second;
    s.last_piece = now;
    const size_t slot = static_cast<size_t>(index - 1);
    // A repeated piece must not raise received, or the message would be joined with a gap. The
    // flag is needed because an empty payload looks like a missing one. The repeat has still
    // renewed last_piece.
    if (s.arrived[slot]) return false;
    s.arrived[slot] = true;
    s.pieces[slot].assign(piece.payload.begin(), piece.payload.end());
    if (++s.received < s.count) return false;

    // s refers into the map, so the join has to come before the erase.
    whole = join(s, whole_length);
    open_.erase(it);
    return true;
}

void piece_assembler::expire(uint64_t now)
{
    for (auto it = open_.begin(); it != open_.end();) {
        // drop erases the element, so the next position is taken beforehand.
        auto next = std::next(it);
        if (now - it->second.last_piece >= limits_.max_age_ms) drop(it, "its next piece did not come");
        it = next;
    }
}

void piece_assembler::make_room()
{
    // The test for empty ends the loop when the limit is 0. Age counts from the first piece, so a
    // message still receiving pieces can be the one dropped.
    while (!open_.empty() && open_.size() >= limits_.max_open) {
        auto oldest = std::min_element(open_.begin(), open_.end(), [](const auto& a, const auto& b) {
            return a.second.opened < b.second.opened;
        });
        drop(oldest, "too many messages are being put together");
    }
}

void piece_assembler::drop(open_map::iterator it, const char* why)
{
    // Logged before the erase, which destroys the key and counts printed here.
    LOG_WARN << "drop incomplete message " << it->first.sequence << " from " << ip_to_string(it->first.ip) << ":"
             << ntohs(it->first.port) << ", " << it->second.received << " of " << it->second.count
             << " pieces: " << why;
    open_.erase(it);
}

std::unique_ptr<char[]> piece_assembler::join(const sequence& s, int32_t& length)
{
    size_t total = 0;
    for (const auto& p : s.pieces) total += p.size();
    std::unique_ptr<char[]> bytes(new char[std::max<size_t>(total, 1)]);
    size_t at = 0;
    for (const auto& p : s.pieces) {
        if (!p.empty()) std::memcpy(bytes.get() + at, p.data(), p.size());
        at += p.size();
    }
    // Fits easily: add admits at most 255 pieces of 800 bytes, 204000 in all.
    length = static_cast<int32_t>(total);
    return bytes;
}

}  // namespace quorvex
