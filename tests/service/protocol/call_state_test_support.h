#pragma once
// Helpers for the tests of the call and agent-state messages: hand-written wire bytes, decoding from
// an exact heap copy, and the check of every cut of a golden vector against its stop points.

#include "golden_bytes.h"
#include "service/protocol/message_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace call_state_test {

// Wire bytes, written out field by field.
inline std::string le32(uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
inline std::string be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string be16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
inline std::string ip4(int a, int b, int c, int d)
{
    return {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)};
}
inline std::string flag(bool v) { return std::string(1, v ? '\1' : '\0'); }
inline std::string str(const std::string& text) { return text + '\0'; }
// A block carrying text: the length counts the NUL; an empty text is the empty block.
inline std::string blk(const std::string& text)
{
    return text.empty() ? le32(0) : le32(static_cast<uint32_t>(text.size() + 1)) + text + '\0';
}
// A text block: the length, then the text without a NUL.
inline std::string tblk(const std::string& text) { return le32(static_cast<uint32_t>(text.size())) + text; }

using golden::encode;

// Decodes the first length bytes from a heap copy of exactly that size, so a read past them shows.
inline bool decode_cut(SIPCCMessage& m, const std::string& bytes, size_t length)
{
    return golden::decode(m, bytes.substr(0, length));
}

// One field of a golden vector: its bytes with the golden value and with the constructor's default,
// and whether decoding may stop right after it.
struct wire_row {
    const char* field;
    std::string golden;
    std::string fallback;
    bool stop_after = false;
};

inline std::string join(const std::vector<wire_row>& rows, size_t golden_rows)
{
    std::string bytes;
    for (size_t i = 0; i < rows.size(); ++i) bytes += i < golden_rows ? rows[i].golden : rows[i].fallback;
    return bytes;
}

// A cut length that decodes although no stop point ends there: the rows read, then bytes left unread.
struct lenient_cut {
    size_t rows_read;
    size_t unread;
};

// Cuts the golden vector at every length. A cut at a stop point (or a lenient one) decodes, and the
// message then holds the golden fields up to there and the defaults after; every other cut is
// malformed.
template <class M>
void check_every_cut(const std::vector<wire_row>& rows, const std::vector<lenient_cut>& lenient = {})
{
    const std::string golden = join(rows, rows.size());
    ASSERT_EQ(encode(M()), join(rows, 0)) << "defaults differ from the hand-written ones";

    std::vector<size_t> end_of(rows.size() + 1, 0);  // bytes up to and including each row
    for (size_t i = 0; i < rows.size(); ++i) end_of[i + 1] = end_of[i] + rows[i].golden.size();

    std::map<size_t, size_t> rows_read_at;  // decodable cut length -> rows read
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].stop_after) rows_read_at[end_of[i + 1]] = i + 1;
    rows_read_at[golden.size()] = rows.size();
    for (const lenient_cut& c : lenient) rows_read_at[end_of[c.rows_read] + c.unread] = c.rows_read;

    for (size_t length = 8; length <= golden.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        M m;
        const bool decoded = decode_cut(m, golden, length);
        const auto stop = rows_read_at.find(length);
        EXPECT_EQ(decoded, stop != rows_read_at.end());
        if (decoded && stop != rows_read_at.end()) {
            EXPECT_EQ(encode(m), join(rows, stop->second));
        }
    }
}

// Sets every declared field to a value unlike its default, so that a round trip shows every field.
class filler : public quorvex::wire::writing_visitor {
public:
    template <class Enc>
    void operator()(const quorvex::wire::field<Enc>& f)
    {
        using T = typename Enc::value_type;
        ++n_;
        if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>) {
            *f.value = "t" + std::to_string(n_);
        } else if constexpr (std::is_same_v<T, bool>) {
            *f.value = true;
        } else if constexpr (std::is_same_v<T, MediaInfoList>) {
            f.value->Add("p", "udp/rtp");
            f.value->Add("c", std::to_string(n_));
        } else {
            *f.value = static_cast<T>(n_ + 100);
        }
    }
    template <class Rec>
    void operator()(const quorvex::wire::record_field<Rec>& f) { f.value->fields(*this); }

private:
    int n_ = 0;
};

template <class M>
M filled()
{
    M m;
    filler f;
    m.fields(f);
    return m;
}

// Every field set, encoded and decoded into a new message, comes back.
template <class M>
void expect_round_trip()
{
    const M sent = filled<M>();
    const std::string bytes = encode(sent);
    M received;
    ASSERT_TRUE(decode_cut(received, bytes, bytes.size()));
    EXPECT_EQ(encode(received), bytes);
    EXPECT_EQ(received.Dump(), sent.Dump());
}

}  // namespace call_state_test
