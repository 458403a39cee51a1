#pragma once
// Message test helpers: a message's encoded bytes, and decoding from a heap copy of exactly the
// given size, so that the sanitizers catch any read past the received bytes.

#include "golden_bytes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

inline std::string encoded(const SIPCCMessage& m) { return golden::encode(m); }

inline bool decode_exact(SIPCCMessage& m, const std::string& bytes, size_t length)
{
    return golden::decode(m, bytes.substr(0, length));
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

// Each of these cuts of the bytes is malformed.
inline void expect_malformed_cuts(SIPCCMessage&& m, const std::string& bytes, std::initializer_list<size_t> cuts)
{
    for (size_t length : cuts) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(decode_exact(m, bytes, length));
    }
}
