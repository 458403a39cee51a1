// Any bytes as a pattern (up to the first NUL) and a text (the rest, up to its own NUL) for the
// desktop's regular-expression engine. Compiling gives a program or one of the engine's error codes;
// matching ends within its bound with a match, none, or the internal error, and every recorded group
// lies inside the text.

#include "desktop/foundation/regexp_engine.h"
#include "fuzz/check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace re = tambra::re;

constexpr int kPairs = 12;

bool known_compile_result(int code) { return (code <= 0 && code >= re::kTrailingBackslash) || code == re::kInternalError; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string pattern = input.substr(0, split);
    const std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);

    re::regexp* program = nullptr;
    const int compiled = re::regcomp(&program, pattern.c_str());
    fuzz_check(known_compile_result(compiled), "compiling gives a program or a known error");
    if (compiled != 0) {
        fuzz_check(program == nullptr, "a failed compile hands out nothing");
        return 0;
    }
    const int slots = re::re_nsubexp(program);
    fuzz_check(slots >= 1, "a program has the whole-match slot");

    re::match_pair pairs[kPairs];
    const int matched = re::regexec(program, text.c_str(), kPairs, pairs);
    fuzz_check(matched == 0 || matched == 1 || matched == re::kInternalError, "a match ends with an answer");
    const auto length = static_cast<int32_t>(std::strlen(text.c_str()));
    if (matched == 1) {
        fuzz_check(pairs[0].start >= 0 && pairs[0].start <= pairs[0].end && pairs[0].end <= length,
                   "the match lies inside the text");
        for (int i = 1; i < kPairs && i < slots; ++i) {
            const re::match_pair p = pairs[i];
            if (p.start == -1 || p.end == -1) continue;
            fuzz_check(p.start >= 0 && p.end <= length, "a group lies inside the text");
        }
    }

    char* substituted = nullptr;
    const int sub = re::regsub(program, text.c_str(), "<&|\\1|\\\\|\\&>", &substituted);
    fuzz_check(sub == matched || (sub == re::kInternalError && matched != 1), "substitution agrees with the match");
    std::free(substituted);

    char message[16];
    re::regerror(compiled, program, message, sizeof message);
    fuzz_check(std::strlen(message) < sizeof message, "error texts fit their buffer");
    re::regfree(program);
    return 0;
}
