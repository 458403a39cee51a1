/*
 * Keeps a call's media description as an ordered list of pairs, looks values up by key and
 * converts the list to and from its wire form. Encode and Decode walk the pairs through put_text
 * and get_text, which move a shared position forward and check each text against the end of the
 * buffer. Duplicate keys are kept in order.
 */
#include "service/protocol/MediaInfoList.h"

#include "service/protocol/wire_text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

namespace {

constexpr size_t kCountSize = 4;

// Writes text and NUL when they fit in the room left; false otherwise.
bool put_text(char*& pos, const char* end, const std::string& text)
{
    std::string spare;
    const std::string& wire_text = quorvex::wire::wire_form(text, spare);
    // The extra byte is the NUL; a text that fills the room exactly still fits.
    if (static_cast<size_t>(end - pos) < wire_text.size() + 1) return false;
    std::memcpy(pos, wire_text.c_str(), wire_text.size() + 1);
    pos += wire_text.size() + 1;
    return true;
}

// Reads a NUL-ended text; false when no NUL lies before end.
bool get_text(const char*& pos, const char* end, std::string& text)
{
    // The search is bounded by end; with no bytes left it finds nothing and the read fails.
    const void* nul = std::memchr(pos, '\0', static_cast<size_t>(end - pos));
    if (!nul) return false;
    const char* stop = static_cast<const char*>(nul);
    quorvex::wire::from_wire(pos, static_cast<size_t>(stop - pos), text);
    pos = stop + 1;
    return true;
}

}  // namespace

// The first pair with the key wins. A missing key and an empty value both give an empty text.
std::string MediaInfoList::GetValue(const std::string& key) const
{
    for (const pair& p : pairs_)
        if (p.first == key) return p.second;
    return std::string();
}

// Appends the matches in list order; what out already holds stays.
void MediaInfoList::GetValues(const std::string& key, std::vector<std::string>& out) const
{
    for (const pair& p : pairs_)
        if (p.first == key) out.push_back(p.second);
}

int32_t MediaInfoList::Encode(char* dest, size_t capacity) const
{
    if (capacity < kCountSize) return -1;
    const uint32_t count = htonl(static_cast<uint32_t>(pairs_.size()));
    std::memcpy(dest, &count, kCountSize);
    char* pos = dest + kCountSize;
    const char* end = dest + capacity;
    // On -1 the pairs that did fit have already been written to dest.
    for (const pair& p : pairs_)
        if (!put_text(pos, end, p.first) || !put_text(pos, end, p.second)) return -1;
    return static_cast<int32_t>(pos - dest);
}

int32_t MediaInfoList::Decode(const char* src, size_t available)
{
    if (available < kCountSize) return -1;
    uint32_t raw;
    std::memcpy(&raw, src, kCountSize);
    const int32_t count = static_cast<int32_t>(ntohl(raw));
    // A zero or negative count is read as no pairs: only the four count bytes are used up.
    if (count <= 0) return static_cast<int32_t>(kCountSize);

    // With 24 bytes available and a count of 1000000, room is reserved for (24 - 4) / 2 = 10
    // pairs.
    const char* pos = src + kCountSize;
    const char* end = src + available;
    // Each pair takes at least its two NULs, so the bytes bound what a count can reserve.
    pairs_.reserve(std::min(static_cast<size_t>(count), (available - kCountSize) / 2));
    for (int32_t i = 0; i < count; ++i) {
        pair p;
        if (!get_text(pos, end, p.first) || !get_text(pos, end, p.second)) {
            pairs_.clear();
            return -1;
        }
        pairs_.push_back(std::move(p));
    }
    return static_cast<int32_t>(pos - src);
}

// Counts the same wire texts and NULs that Encode writes, so this capacity is enough for it. An
// empty list takes 4 bytes.
size_t MediaInfoList::EncodedLength() const
{
    size_t n = kCountSize;
    std::string spare;
    for (const pair& p : pairs_) {
        n += quorvex::wire::wire_form(p.first, spare).size() + 1;
        n += quorvex::wire::wire_form(p.second, spare).size() + 1;
    }
    return n;
}

std::string MediaInfoList::ToString() const
{
    std::string text = "[";
    for (const pair& p : pairs_) text += p.first + "=" + p.second + ",";
    // Drops the comma after the last pair; an empty list ends in the bracket and stays "[]".
    if (text.back() == ',') text.pop_back();
    return text + "]";
}
