/*
 * Converts between hex text and bytes in both directions, so that tests can state binary values as
 * readable literals.
 */
#pragma once
// Hex texts for test vectors.

#include <cstdint>
#include <string>
#include <vector>

namespace test_hex {

inline std::vector<uint8_t> bytes(const std::string& hex)
{
    std::vector<uint8_t> out;
    // The bound i + 1 < size drops an odd last digit: "abc" gives the single byte 0xab.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

template <class Bytes>
std::string text(const Bytes& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : data) {
        const auto v = static_cast<uint8_t>(b);
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

}  // namespace test_hex
