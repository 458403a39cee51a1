#pragma once
// Helpers for tests against golden bytes written by hand: literal bytes with NULs, encoding through
// the exchanger, decoding from an exact heap copy, and the check of a message's stop points.

#include "service/protocol/IPCCMsgExchanger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace golden {

// The bytes of a string literal, embedded NULs included.
template <size_t N>
std::string bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

inline std::string encode(const SIPCCMessage& m)
{
    std::unique_ptr<char[]> out;
    int32_t length = 0;
    CIPCCMsgExchanger().Serialize(m, out, length);
    return out ? std::string(out.get(), static_cast<size_t>(length)) : std::string();
}

// Decodes from a heap buffer of exactly these bytes, so that ASan sees any read past them.
inline bool decode(SIPCCMessage& m, const std::string& data)
{
    std::unique_ptr<char[]> exact(new char[data.size()]);
    std::memcpy(exact.get(), data.data(), data.size());
    return m.Decode(exact.get(), static_cast<int32_t>(data.size()));
}

inline std::string join(const std::vector<std::string>& groups)
{
    std::string all;
    for (const std::string& g : groups) all += g;
    return all;
}

// groups: the message's golden bytes cut at its stop points (the head with the mandatory fields,
// then one piece per optional group). Every cut of the bytes must decode exactly when it falls on
// the end of a group; a cut inside a field is malformed.
template <class M>
void expect_stop_points(const std::vector<std::string>& groups)
{
    std::set<size_t> stops;
    size_t end = 0;
    for (const std::string& g : groups) stops.insert(end += g.size());
    const std::string all = join(groups);
    for (size_t n = 0; n <= all.size(); ++n) {
        M m;
        EXPECT_EQ(decode(m, all.substr(0, n)), stops.count(n) == 1) << "cut after " << n << " bytes";
    }
}

// The message decoded from the first `count` groups.
template <class M>
M decoded_from(const std::vector<std::string>& groups, size_t count)
{
    M m;
    const std::vector<std::string> head(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(count));
    EXPECT_TRUE(decode(m, join(head)));
    return m;
}

}  // namespace golden
