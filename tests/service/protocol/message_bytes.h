#pragma once
// Message test helpers: a message's encoded bytes, and decoding from a heap copy of exactly the
// given size, so that the sanitizers catch any read past the received bytes.

#include "service/protocol/SIPCCMessage.h"

#include <cstring>
#include <memory>
#include <string>

inline std::string encoded(const SIPCCMessage& m)
{
    std::unique_ptr<char[]> out;
    const int32_t n = m.Encode(out);
    return std::string(out.get(), static_cast<size_t>(n));
}

inline bool decode_exact(SIPCCMessage& m, const std::string& bytes, size_t length)
{
    std::unique_ptr<char[]> copy(new char[length]);
    std::memcpy(copy.get(), bytes.data(), length);
    return m.Decode(copy.get(), static_cast<int32_t>(length));
}

// The encoded length of a message filled by fill, checked against the bytes Encode writes.
template <class M, class Fill>
int32_t sized(Fill fill)
{
    M m;
    fill(m);
    const int32_t n = m.EncodedLength();
    if (encoded(m).size() != static_cast<size_t>(n)) return -1;
    return n;
}
