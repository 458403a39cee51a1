/*
 * Runs a compiled program against a text by backtracking, and expands templates from the result. A
 * search first rejects texts lacking the program's required substring, then tries start positions
 * with one matcher, whose step budget and failure flag carry over between attempts. Nodes are
 * followed in a loop, with recursion only where a choice, a repetition or a group must know
 * whether everything after it matches. Success therefore means that the END node was reached, and
 * group offsets are written while the calls return. Substitution uses the same search, then reads
 * its template twice.
 */
#include "desktop/foundation/regexp_program.h"

#include <cstdlib>
#include <cstring>

namespace tambra::re {

namespace {

// A template names a group with one digit, so pairs 0 to 9 are all it can refer to.
constexpr int kSubstitutionPairs = 10;
// Bounds of one regexec: steps grow with the text, so a fair pattern on a long text still finishes,
// while a pattern made to backtrack stops within a few milliseconds.
constexpr long kBaseSteps = 1000000;
constexpr long kStepsPerByte = 64;
constexpr int kMaxDepth = 4000;

// One regexec: the text, the pairs to fill and the bounds.
class matcher {
public:
    matcher(const char* text, int nmatch, match_pair* pairs, long step_bound)
        : begin_(text), nmatch_(nmatch), pairs_(pairs), steps_left_(step_bound)
    {
    }

    // Pairs and position start afresh here, but steps_left_ and failed_ do not, so the step bound
    // covers all start positions of one regexec together.
    bool attempt(const unsigned char* program, const char* at)
    {
        for (int i = 0; i < nmatch_; ++i) pairs_[i] = match_pair{-1, -1};
        input_ = at;
        if (!match(program)) return false;
        if (nmatch_ > 0) pairs_[0] = match_pair{offset(at), offset(input_)};
        return true;
    }
    bool failed() const { return failed_; }

private:
    int32_t offset(const char* p) const { return static_cast<int32_t>(p - begin_); }

    bool spend(long steps)
    {
        steps_left_ -= steps;
        if (steps_left_ < 0) failed_ = true;
        return !failed_;
    }

    // True means the whole rest of the program matched, not just this node. On false, input_ may
    // have moved, so a caller that tries something else must set it back first. Once failed_ is
    // set, every further call returns at once and the recursion unwinds.
    bool match(const unsigned char* scan)
    {
        if (failed_) return false;
        if (++depth_ > kMaxDepth) {
            failed_ = true;
            return false;
        }
        const bool result = walk(scan);
        --depth_;
        return result;
    }

    bool walk(const unsigned char* scan)
    {
        while (scan) {
            if (!spend(1)) return false;
            const unsigned char* next = next_node(scan);
            const auto c = static_cast<unsigned char>(*input_);
            const int k = kind(scan);
            switch (k) {
            case BOL:
                if (input_ != begin_) return false;
                break;
            case EOL:
                if (c != '\0') return false;
                break;
            case ANY:
                if (c == '\0') return false;
                ++input_;
                break;
            // strncmp stops at the text's terminator, so a literal longer than the remaining text
            // fails without reading past the end.
            case EXACTLY: {
                const char* literal = operand_text(scan);
                const size_t length = std::strlen(literal);
                if (std::strncmp(literal, input_, length) != 0) return false;
                input_ += length;
                break;
            }
            case ANYOF:
                // strchr also finds a set's own terminator, so without the test for '\0' the end
                // of the text would count as a member and input_ would step beyond it.
                if (c == '\0' || !std::strchr(operand_text(scan), c)) return false;
                ++input_;
                break;
            case ANYBUT:
                if (c == '\0' || std::strchr(operand_text(scan), c)) return false;
                ++input_;
                break;
            case CLASS:
                if (!class_matches(*operand(scan), c)) return false;
                ++input_;
                break;
            case WORDA:
                // The comparison with begin_ must come before input_[-1], which would otherwise
                // read in front of the text.
                if (!word_char(c) || (input_ != begin_ && word_char(static_cast<unsigned char>(input_[-1]))))
                    return false;
                break;
            case WORDZ:
                if (word_char(c)) return false;
                break;
            case NOTHING:
            // Only the link matters for these nodes; BACK's leads to an earlier node, which is how
            // a loop comes round again.
            case BACK: break;
            case BRANCH: {
                if (kind(next) != BRANCH) {
                    next = operand(scan);  // no choice: go on inside
                    break;
                }
                const char* save = input_;
                // Alternatives are tried in program order and the first that lets the rest match
                // wins, even if a later one would match more text.
                do {
                    if (match(operand(scan))) return true;
                    if (failed_) return false;
                    input_ = save;
                    scan = next_node(scan);
                } while (scan && kind(scan) == BRANCH);
                return false;
            }
            case STAR:
            case PLUS: return repeat(scan, next);
            case END: return true;
            default:
                if (is_open(k) || is_close(k) || k == OPEN || k == CLOSE) return group_edge(scan, next);
                failed_ = true;  // a damaged program
                return false;
            }
            scan = next;
        }
        failed_ = true;  // a chain that ends without END
        return false;
    }

    // Records where the group starts or ends once the rest has matched; a deeper (later) pass of the
    // same group has already recorded its own position, which wins.
    bool group_edge(const unsigned char* scan, const unsigned char* next)
    {
        const bool opening = is_open(kind(scan)) || kind(scan) == OPEN;
        // Kind 23 is group 3 (23 - 20), while kind 20 with operand bytes 0 and 12 is group 12.
        const int group = group_of(scan, opening ? int{OPEN} : int{CLOSE});
        const char* save = input_;
        // Recording waits for the rest to match, so an abandoned path leaves no offsets to undo.
        // If group 1 loops over "ab" one letter at a time, the second pass writes {1, 2} first and
        // the first pass then finds both slots taken.
        if (!match(next)) return false;
        if (group < nmatch_) {
            int32_t& slot = opening ? pairs_[group].start : pairs_[group].end;
            if (slot == -1) slot = offset(save);
        }
        return true;
    }

    // Greedy: takes as many repeats as possible, then gives them back one by one until the rest
    // matches. Stepping back by one works because each repeat is exactly one character. With
    // operand "a" and next literal "ab" on "aaab", count starts at 3, where 'b' is not the wanted
    // 'a', and succeeds at 2.
    bool repeat(const unsigned char* scan, const unsigned char* next)
    {
        const char next_char = kind(next) == EXACTLY ? *operand_text(next) : '\0';
        const long minimum = kind(scan) == STAR ? 0 : 1;
        const char* save = input_;
        long count = count_repeats(operand(scan));
        // The scan passes over count characters without visiting nodes, so they are charged here
        // to keep long scans within the step bound.
        if (!spend(count)) return false;
        while (count >= minimum) {
            input_ = save + count;
            if (next_char == '\0' || *input_ == next_char) {
                if (match(next)) return true;
                if (failed_) return false;
            }
            --count;
        }
        return false;
    }

    long count_repeats(const unsigned char* node) const
    {
        const char* scan = input_;
        switch (kind(node)) {
        case ANY: scan += std::strlen(scan); break;
        // Only the literal's first character is compared, so a repeated EXACTLY must hold a single
        // character.
        case EXACTLY:
            while (*scan != '\0' && *operand_text(node) == *scan) ++scan;
            break;
        case ANYOF:
            while (*scan != '\0' && std::strchr(operand_text(node), *scan)) ++scan;
            break;
        case ANYBUT:
            while (*scan != '\0' && !std::strchr(operand_text(node), *scan)) ++scan;
            break;
        case CLASS:
            while (class_matches(*operand(node), static_cast<unsigned char>(*scan))) ++scan;
            break;
        default: break;
        }
        return scan - input_;
    }

    static bool class_matches(unsigned char code, unsigned char c)
    {
        if (c == '\0') return false;  // no class matches the end of the text
        // The complement bit inverts the result: code 0x84 is index 4 (digits) inverted, so '7'
        // fails and 'x' matches. Bytes of 0x80 and above are in no class, so each matches every
        // inverted one.
        return in_class(code & ~kComplement, c) != ((code & kComplement) != 0);
    }

    const char* begin_;
    const char* input_ = nullptr;
    int nmatch_;
    match_pair* pairs_;
    long steps_left_;
    int depth_ = 0;
    bool failed_ = false;
};

}  // namespace

// The pairs are meaningful only after a return of 1: a text rejected before the first attempt
// leaves them untouched.
int regexec(const regexp* program, const char* text, int nmatch, match_pair* pairs)
{
    if (damaged(program) || text == nullptr) return kInvalidArgument;
    if (pairs == nullptr || nmatch < 0) nmatch = 0;

    if (program->must_offset >= 0 &&
        !std::strstr(text, reinterpret_cast<const char*>(program->program + program->must_offset)))
        return 0;

    const size_t length = std::strlen(text);
    // A text of 1000 bytes gets 1000000 + 64 * 1000 = 1064000 steps.
    matcher m(text, nmatch, pairs, kBaseSteps + kStepsPerByte * static_cast<long>(length));
    const unsigned char* start = first_node(*program);
    if (program->anchored) {
        if (m.attempt(start, text)) return 1;
    } else if (program->first != '\0') {
        for (const char* s = text; (s = std::strchr(s, program->first)) != nullptr; ++s) {
            if (m.attempt(start, s)) return 1;
            if (m.failed()) break;
        }
    } else {
        // The terminator's position is tried too, so a pattern that can match nothing also matches
        // an empty text or the very end.
        for (const char* s = text; s <= text + length; ++s) {
            if (m.attempt(start, s)) return 1;
            if (m.failed()) break;
        }
    }
    return m.failed() ? kInternalError : 0;
}

int regsub(const regexp* program, const char* text, const char* templ, char** out)
{
    if (out) *out = nullptr;
    if (damaged(program) || text == nullptr || templ == nullptr || out == nullptr) return kInvalidArgument;
    match_pair pairs[kSubstitutionPairs];
    const int matched = regexec(program, text, kSubstitutionPairs, pairs);
    if (matched <= 0) return matched;

    // Pass one counts, pass two copies.
    size_t length = 0;
    char* dst = nullptr;
    // Both passes parse the template identically, so the copy fills exactly the measured length.
    // With group 1 as "ab", the template [\1] measures 4 and gets 5 bytes.
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* src = templ; *src != '\0';) {
            char c = *src++;
            int group = -1;
            if (c == '&') group = 0;
            else if (c == '\\' && *src >= '0' && *src <= '9') group = *src++ - '0';
            if (group < 0) {
                // A backslash before anything else, or at the template's end, is copied as it
                // stands.
                if (c == '\\' && (*src == '\\' || *src == '&')) c = *src++;
                if (pass == 1) *dst++ = c;
                else ++length;
                continue;
            }
            const match_pair p = pairs[group];
            // A group that took no part in the match, or that the program does not have, adds
            // nothing.
            if (p.start < 0 || p.end < p.start) continue;
            const auto size = static_cast<size_t>(p.end - p.start);
            // Pass one meets the same pairs, so this return comes before anything is allocated.
            if (size != 0 && text[p.end - 1] == '\0') return kInternalError;
            if (pass == 1) {
                std::memcpy(dst, text + p.start, size);
                dst += size;
            } else {
                length += size;
            }
        }
        if (pass == 0) {
            *out = static_cast<char*>(std::malloc(length + 1));
            if (*out == nullptr) return kOutOfMemory;
            dst = *out;
        }
    }
    *dst = '\0';
    return 1;
}

}  // namespace tambra::re
