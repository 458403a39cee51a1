// Any bytes as a text split by CSpliter. The first byte gives the lengths of the three separators
// (two bits each, low bits first) that follow it; the rest is the text. Every node must be its
// pieces joined by its separator, and no piece may hold that separator.

#include "fuzz/check.h"
#include "service/foundation/Spliter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr int kLevels = 3;
constexpr int kLengthBits = 2;
constexpr unsigned kLengthMask = (1u << kLengthBits) - 1;

void check_node(const CSpliter& node, const std::string* separators, int level)
{
    if (level == kLevels || separators[level].empty()) {
        fuzz_check(node.children.empty(), "a node without a separator has no pieces");
        return;
    }
    const std::string& separator = separators[level];
    fuzz_check(!node.children.empty(), "a node with a separator has at least one piece");
    std::string joined;
    for (size_t i = 0; i < node.children.size(); ++i) {
        const CSpliter& child = node.children[i];
        fuzz_check(child.value.find(separator) == std::string::npos, "no piece holds its separator");
        if (i > 0) joined += separator;
        joined += child.value;
        check_node(child, separators, level + 1);
    }
    fuzz_check(joined == node.value, "the pieces joined by their separator are the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return -1;
    const char* at = reinterpret_cast<const char*>(data + 1);
    const char* const end = reinterpret_cast<const char*>(data + size);
    std::string separators[kLevels];
    for (int level = 0; level < kLevels; ++level) {
        const size_t wanted = (data[0] >> (kLengthBits * level)) & kLengthMask;
        const size_t length = std::min<size_t>(wanted, static_cast<size_t>(end - at));
        separators[level].assign(at, length);
        at += length;
    }
    const std::string text(at, end);

    const CSpliter root(text, separators[0], separators[1], separators[2]);
    fuzz_check(root.value == text, "the root holds the whole text");
    check_node(root, separators, 0);
    return 0;
}
