/*
 * Compiles patterns to node programs and runs them on zero-ended text by backtracking. regcomp
 * parses twice, first to size the program and then to write it, and notes hints that let regexec
 * rule out texts and starting places early. regexec uses one matcher for the starting places it
 * tries, so they draw on the same step budget; walk follows a chain in place, and match recurses
 * where a choice or a group edge needs the rest of the pattern's verdict. regsub runs regexec and
 * expands a template from the pairs. regexec, regsub and re_nsubexp first check the program's
 * magic byte.
 */
#include "desktop/foundation/regexp_engine.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tambra::re {

// Program layout: the magic byte, then nodes. A node is its kind, a 15-bit link to the next node
// (high 7 bits in the first byte, low 8 in the second; 0 = none; BACK's link points backward) and
// an operand for some kinds.
enum node_kind : unsigned char {
    END = 0,
    BOL = 1,
    EOL = 2,
    ANY = 3,
    ANYOF = 4,
    ANYBUT = 5,
    BRANCH = 6,
    BACK = 7,
    EXACTLY = 8,
    NOTHING = 9,
    STAR = 10,
    PLUS = 11,
    CLASS = 12,
    WORDA = 13,
    WORDZ = 14,
    OPEN = 20,   // group 10 and above, 2-byte group number operand; 21-29 groups 1-9
    CLOSE = 30,  // likewise, 31-39
};

// One malloc block made by regcomp and released by regfree. regexec only reads it and keeps its
// own state in a matcher. The fields before program are hints and counts taken from the finished
// nodes.
struct regexp {
    int32_t slots;       // groups + 1
    char first;          // the character every match begins with, 0 = unknown
    char anchored;       // matches only at offset 0
    int32_t must_offset; // a substring every match holds, offset into program; -1 = none
    int32_t must_length;
    // regcomp allocates room for the real size, so the nodes run on past the one byte declared
    // here.
    unsigned char program[1];
};

namespace {

constexpr unsigned char kMagic = 0x9C;
// A link holds 15 bits, at most 32767, so a program within this size keeps the distance between
// two nodes representable.
constexpr long kMaxProgram = 32766;
constexpr int kMaxGroups = 32766;
constexpr int kNodeSize = 3;
// Room for the whole match and groups 1 to 9, which is what a template can name with one digit.
constexpr int kSubstitutionPairs = 10;
constexpr const char* kMeta = "^$.[()|?+*\\";
// A letter's place in this string is the class number in_class switches on: 'd' is at 4, the
// digits case. The two must be changed together.
constexpr const char* kClassLetters = "mabcdglpnsuxw";
constexpr unsigned char kComplement = 0x80;
// Bounds of one regexec: steps grow with the text, so a fair pattern on a long text still finishes,
// while a pattern made to backtrack stops within a few milliseconds.
constexpr long kBaseSteps = 1000000;
// A text of 1000 bytes gets 1000000 + 64 * 1000 = 1064000 steps, shared by the starting places
// tried.
constexpr long kStepsPerByte = 64;
// Bounds the recursion of match(), and with it the stack. A repeated group costs several levels a
// pass: (ab)+ takes one each for OPEN, CLOSE and the looping BRANCH, so about 1333 passes use up
// the limit and regexec returns kInternalError.
constexpr int kMaxDepth = 4000;

// Flags of a parsed piece.
constexpr int kWorst = 0;
constexpr int kHasWidth = 1;    // never matches the empty string
constexpr int kSimple = 2;      // always exactly one character
constexpr int kStarStart = 4;   // begins with a piece repeated by '*' or '+'
constexpr int kAnchorsOnly = 8; // matches nothing but word anchors (zero width)

bool is_quantifier(char c) { return c == '*' || c == '+' || c == '?'; }

bool ascii_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool ascii_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool ascii_alpha(unsigned char c) { return ascii_lower(c) || ascii_upper(c); }
bool ascii_print(unsigned char c) { return c >= 0x20 && c < 0x7F; }
bool word_char(unsigned char c) { return ascii_alpha(c) || ascii_digit(c) || c == '_'; }

// Bytes of 0x80 and above belong to no class (they are pieces of UTF-8 characters).
bool in_class(int index, unsigned char c)
{
    switch (index) {
    case 0: return ascii_alpha(c) || ascii_digit(c);
    case 1: return ascii_alpha(c);
    case 2: return c == ' ' || c == '\t';
    case 3: return c < 0x20 || c == 0x7F;
    case 4: return ascii_digit(c);
    case 5: return ascii_print(c) && c != ' ';
    case 6: return ascii_lower(c);
    case 7: return ascii_print(c);
    case 8: return ascii_print(c) && c != ' ' && !ascii_alpha(c) && !ascii_digit(c);
    case 9: return c == ' ' || (c >= '\t' && c <= '\r');
    case 10: return ascii_upper(c);
    case 11: return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    default: return word_char(c);
    }
}

// Two passes over the pattern: the first (code null) only adds up the program's size.
class compiler {
public:
    compiler(const char* pattern, unsigned char* code) : parse_(pattern), code_(code) {}

    int run(int& flags)
    {
        emit_byte(kMagic);
        reg(false, flags);
        return error_;
    }
    long size() const { return size_; }
    int groups() const { return groups_; }

private:
    bool sizing() const { return code_ == nullptr; }
    // Keeps the first error. The 0 returned is not the signal, as callers test error_ before they
    // use a result.
    int fail(int code)
    {
        if (error_ == 0) error_ = code;
        return 0;
    }

    void emit_byte(unsigned char b)
    {
        if (!sizing()) code_[size_] = b;
        ++size_;
    }
    // The real offset is returned only when writing. In the sizing run the 1 just stands for "some
    // node", since tail and operand_tail do nothing there.
    long node(unsigned char kind)
    {
        const long at = size_;
        emit_byte(kind);
        emit_byte(0);
        emit_byte(0);
        return sizing() ? 1 : at;
    }
    void emit_group_number(int group)
    {
        emit_byte(static_cast<unsigned char>(group >> 8));
        emit_byte(static_cast<unsigned char>(group & 0xFF));
    }
    // Moves the operand node at `at` (and all after it) forward to put a node of `kind` before it.
    void insert(unsigned char kind, long at)
    {
        if (sizing()) {
            size_ += kNodeSize;
            return;
        }
        // The source runs to size_, so the atom's whole subtree moves, not just its first node.
        // Source and target overlap, which needs memmove. Distances inside the block do not
        // change.
        std::memmove(code_ + at + kNodeSize, code_ + at, static_cast<size_t>(size_ - at));
        code_[at] = kind;
        code_[at + 1] = 0;
        code_[at + 2] = 0;
        size_ += kNodeSize;
    }
    long next_of(long at) const
    {
        const int offset = ((code_[at + 1] & 0x7F) << 8) | code_[at + 2];
        if (offset == 0) return 0;
        return code_[at] == BACK ? at - offset : at + offset;
    }
    // Sets the link at the end of the chain starting at `chain` to `target`.
    void tail(long chain, long target)
    {
        if (sizing()) return;
        long last = chain;
        // Stops at the node whose link is still 0 and fills that one. Calling tail twice with the
        // same chain therefore extends it: the second call starts from the target of the first.
        for (long n = next_of(last); n != 0; n = next_of(last)) last = n;
        // BACK keeps its distance to a target behind it and the other kinds to one ahead, so the
        // stored number is not negative either way. A distance of 300 is stored as 1 and 44.
        const long offset = code_[last] == BACK ? last - target : target - last;
        code_[last + 1] = static_cast<unsigned char>((offset >> 8) & 0x7F);
        code_[last + 2] = static_cast<unsigned char>(offset & 0xFF);
    }
    // tail() on the operand of a BRANCH; anything else has no operand chain.
    void operand_tail(long at, long target)
    {
        if (sizing() || code_[at] != BRANCH) return;
        tail(at + kNodeSize, target);
    }

    // Handles both the whole pattern and a group in parentheses. The group's number is taken
    // before its content is parsed, so in ((a)b) the outer group is 1 and the inner one 2.
    long reg(bool paren, int& flags)
    {
        flags = kHasWidth | kAnchorsOnly;
        long opening = 0;
        int group = 0;
        if (paren) {
            if (groups_ >= kMaxGroups) return fail(kInternalError);
            group = ++groups_;
            opening = group_node(OPEN, group);
        }
        long result = opening;
        bool first = true;
        do {
            if (!first) ++parse_;
            first = false;
            int branch_flags = 0;
            const long br = branch(branch_flags);
            if (error_) return 0;
            // Hangs each further BRANCH on the end of the chain, behind OPEN if there is one. 0
            // can mean "no node yet" because offset 0 holds the magic byte.
            if (result != 0) tail(result, br);
            else result = br;
            if (!(branch_flags & kHasWidth)) flags &= ~kHasWidth;
            if (!(branch_flags & kAnchorsOnly)) flags &= ~kAnchorsOnly;
            flags |= branch_flags & kStarStart;
        } while (*parse_ == '|');

        const long ender = paren ? group_node(CLOSE, group) : node(END);
        tail(result, ender);
        if (!sizing()) {
            for (long br = result; br != 0; br = next_of(br)) operand_tail(br, ender);
        }
        if (paren) {
            // Steps over the ')' on success. At the end of the pattern it steps over the
            // terminating zero instead, so after this error nothing may read *parse_ again.
            if (*parse_++ != ')') return fail(kUnbalancedParentheses);
        } else if (*parse_ != '\0') {
            return fail(kUnbalancedParentheses);  // only a ')' can stop the top level early
        }
        return result;
    }

    // Groups 1 to 9 are told by the kind alone, so group 3 opens with 23 and closes with 33. From
    // group 10 on the kind is the bare base and the number follows as two bytes.
    long group_node(unsigned char base, int group)
    {
        if (group <= 9) return node(static_cast<unsigned char>(base + group));
        const long at = node(base);
        emit_group_number(group);
        return at;
    }

    // Chains the pieces behind a BRANCH. One piece with width gives the sequence width, but
    // kAnchorsOnly needs it of each piece. Only the first piece can set kStarStart.
    long branch(int& flags)
    {
        flags = kWorst;
        bool all_anchors = true;
        const long result = node(BRANCH);
        long chain = 0;
        while (*parse_ != '\0' && *parse_ != '|' && *parse_ != ')') {
            int piece_flags = 0;
            const long latest = piece(piece_flags);
            if (error_) return 0;
            flags |= piece_flags & kHasWidth;
            if (!(piece_flags & kAnchorsOnly)) all_anchors = false;
            if (chain == 0) flags |= piece_flags & kStarStart;
            else tail(chain, latest);
            chain = latest;
        }
        if (chain == 0) {
            node(NOTHING);
            all_anchors = false;
        }
        if (all_anchors) flags |= kAnchorsOnly;
        return result;
    }

    long piece(int& flags)
    {
        int atom_flags = 0;
        const long result = atom(atom_flags);
        if (error_) return 0;
        char op = *parse_;
        if (!is_quantifier(op)) {
            flags = atom_flags;
            return result;
        }
        // Refuses (a*)+ and $*, where a pass could succeed without using any text and the loop
        // would not advance.
        if (!(atom_flags & kHasWidth) && op != '?') return fail(kInvalidQuantifier);
        ++parse_;
        // An atom takes one quantifier, so a** and a+? are errors.
        if (is_quantifier(*parse_)) return fail(kInvalidQuantifier);
        // Word anchors have no width: repeating one is the same as trying it once, so "*" reads as
        // "?" and "+" as the atom alone, and matching never loops without moving.
        if (atom_flags & kAnchorsOnly) {
            if (op == '+') {
                flags = atom_flags;
                return result;
            }
            op = '?';
        }
        // Only '+' still demands a character. kSimple is gone in each case, since the result may
        // now span no character or several.
        flags = op == '?' ? kWorst : (kWorst | kStarStart | (op == '+' ? kHasWidth : 0));

        if (op == '*' && (atom_flags & kSimple)) {
            insert(STAR, result);
        } else if (op == '*') {
            // x* as (x&|): the atom then a loop back, or nothing.
            insert(BRANCH, result);
            operand_tail(result, node(BACK));
            operand_tail(result, result);
            tail(result, node(BRANCH));
            tail(result, node(NOTHING));
        } else if (op == '+' && (atom_flags & kSimple)) {
            insert(PLUS, result);
        } else if (op == '+') {
            // x+ as x(&|): after the atom, prefer another pass.
            const long next = node(BRANCH);
            // The atom leads to this BRANCH. The BACK emitted next lies right behind it and so
            // becomes its operand, going round again; the second BRANCH holds only NOTHING and
            // leaves the loop. The nodes must be emitted in this order, as an operand is found by
            // position and not by a link.
            tail(result, next);
            tail(node(BACK), result);
            tail(next, node(BRANCH));
            tail(result, node(NOTHING));
        } else {
            // x? as (x|).
            insert(BRANCH, result);
            tail(result, node(BRANCH));
            const long nothing = node(NOTHING);
            tail(result, nothing);
            operand_tail(result, nothing);
        }
        return result;
    }

    long atom(int& flags)
    {
        flags = kWorst;
        const char c = *parse_++;
        switch (c) {
        case '^': return node(BOL);
        case '$': return node(EOL);
        case '.':
            flags |= kHasWidth | kSimple;
            return node(ANY);
        case '[': return set(flags);
        case '(': {
            int group_flags = 0;
            const long result = reg(true, group_flags);
            if (error_) return 0;
            // kSimple is not passed up even for (a): STAR and PLUS count single-character nodes
            // and would not record the group's bounds, so a repeated group takes the BRANCH loop.
            flags |= group_flags & (kHasWidth | kStarStart | kAnchorsOnly);
            return result;
        }
        case '\0':
        case '|':
        case ')': return fail(kInternalError);  // stopped by branch() before
        case '?':
        case '+':
        case '*': return fail(kInvalidQuantifier);
        case '\\': return escape(flags);
        default: --parse_; return literal(flags);
        }
    }

    long set(int& flags)
    {
        long result;
        if (*parse_ == '^') {
            result = node(ANYBUT);
            ++parse_;
        } else {
            result = node(ANYOF);
        }
        if (*parse_ == ']' || *parse_ == '-') emit_byte(static_cast<unsigned char>(*parse_++));
        while (*parse_ != '\0' && *parse_ != ']') {
            if (*parse_ != '-') {
                emit_byte(static_cast<unsigned char>(*parse_++));
                continue;
            }
            ++parse_;
            if (*parse_ == ']' || *parse_ == '\0') {
                emit_byte('-');
                continue;
            }
            // The character before the '-' is already a member.
            const int from = static_cast<unsigned char>(parse_[-2]) + 1;
            const int to = static_cast<unsigned char>(*parse_);
            // from is already one past the left end. [a-a] gives from == to + 1 and adds nothing
            // more, while in [c-a] 'd' lies above 'b' and the range is refused.
            if (from > to + 1) return fail(kInvalidRange);
            // Counting in int lets the loop end when to is 255, where an unsigned char would wrap
            // to 0.
            for (int member = from; member <= to; ++member) emit_byte(static_cast<unsigned char>(member));
            ++parse_;
        }
        emit_byte(0);
        if (*parse_ != ']') return fail(kUnbalancedBrackets);
        ++parse_;
        flags |= kHasWidth | kSimple;
        return result;
    }

    long escape(int& flags)
    {
        const char c = *parse_;
        if (c == '\0') return fail(kTrailingBackslash);
        ++parse_;
        if (c == '<' || c == '>') {
            // Counted as one character when deciding whether an atom can be empty.
            flags |= kHasWidth | kAnchorsOnly;
            return node(c == '<' ? WORDA : WORDZ);
        }
        flags |= kHasWidth | kSimple;
        const char lower = static_cast<char>(ascii_upper(static_cast<unsigned char>(c)) ? c - 'A' + 'a' : c);
        const char* letter = ascii_alpha(static_cast<unsigned char>(c)) ? std::strchr(kClassLetters, lower) : nullptr;
        if (letter) {
            const long result = node(CLASS);
            const auto index = static_cast<unsigned char>(letter - kClassLetters);
            // \d is stored as 4 and \D as 4 | 0x80 = 0x84; class_matches takes the two parts apart
            // again.
            emit_byte(static_cast<unsigned char>(index | (c == lower ? 0 : kComplement)));
            return result;
        }
        const long result = node(EXACTLY);
        emit_byte(static_cast<unsigned char>(c));
        emit_byte(0);
        return result;
    }

    long literal(int& flags)
    {
        size_t length = std::strcspn(parse_, kMeta);
        if (length == 0) return fail(kInternalError);
        if (length > 1 && is_quantifier(parse_[length])) --length;  // the quantifier takes the last one
        flags |= kHasWidth;
        // A single character can be repeated by STAR or PLUS in a plain loop. A longer literal
        // never meets a quantifier here, because its last character was given back above.
        if (length == 1) flags |= kSimple;
        const long result = node(EXACTLY);
        for (; length > 0; --length) emit_byte(static_cast<unsigned char>(*parse_++));
        emit_byte(0);
        return result;
    }

    const char* parse_;
    unsigned char* code_;
    long size_ = 0;
    int groups_ = 0;
    int error_ = 0;
};

// Program walking helpers shared by the matcher and the prefilters.
int kind(const unsigned char* p) { return p ? int{*p} : int{END}; }
const unsigned char* next_node(const unsigned char* p)
{
    const int offset = ((p[1] & 0x7F) << 8) | p[2];
    if (offset == 0) return nullptr;
    return *p == BACK ? p - offset : p + offset;
}
const unsigned char* operand(const unsigned char* p) { return p + kNodeSize; }
const char* operand_text(const unsigned char* p) { return reinterpret_cast<const char*>(p + kNodeSize); }
// Undoes group_node: kind 25 with base OPEN is group 5, while kind 20 itself means the number
// stands in the operand, with bytes 1 and 44 for group 300.
int group_of(const unsigned char* p, int base)
{
    if (*p != base) return *p - base;
    const unsigned char* o = operand(p);
    return (o[0] << 8) | o[1];
}
bool is_open(int k) { return k >= OPEN && k < OPEN + 10; }
bool is_close(int k) { return k >= CLOSE && k < CLOSE + 10; }

// One regexec: the text, the pairs to fill and the bounds.
class matcher {
public:
    matcher(const char* text, int nmatch, match_pair* pairs, long step_bound)
        : begin_(text), nmatch_(nmatch), pairs_(pairs), steps_left_(step_bound)
    {
    }

    // Tries a match that starts exactly at `at`. The pairs are cleared first because group_edge
    // records only into slots still at -1. On success input_ rests where END was reached, which is
    // the end of the whole match.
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

    // failed_ stays set once the budget is gone, so the open recursions return false one after
    // another without trying more choices. attempt() renews neither the budget nor this flag.
    bool spend(long steps)
    {
        steps_left_ -= steps;
        if (steps_left_ < 0) failed_ = true;
        return !failed_;
    }

    // Runs the pattern from scan up to END. When the limit is hit depth_ is not counted back,
    // which has no effect since failed_ already blocks further calls.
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

    // Tests node after node, moving input_ along, and returns true only when END is reached.
    // Nested match() calls also run to END, so true from one of them means the whole rest of the
    // pattern fits, not just one part. On false input_ may have moved; whoever tries another way
    // must put it back.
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
            case EXACTLY: {
                const char* literal = operand_text(scan);
                const size_t length = std::strlen(literal);
                // strncmp stops at the text's terminating zero, so a literal longer than the
                // remaining text simply fails.
                if (std::strncmp(literal, input_, length) != 0) return false;
                input_ += length;
                break;
            }
            case ANYOF:
                // The zero must be ruled out first: strchr also finds the terminator of the member
                // list and would report the end of the text as a member.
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
                // The start of the text counts as a boundary, which also keeps input_[-1] from
                // being read there.
                if (!word_char(c) || (input_ != begin_ && word_char(static_cast<unsigned char>(input_[-1]))))
                    return false;
                break;
            case WORDZ:
                if (word_char(c)) return false;
                break;
            case NOTHING:
            case BACK: break;
            case BRANCH: {
                // A lone BRANCH is entered without recursion, so a group or pattern without '|'
                // costs no extra depth here.
                if (kind(next) != BRANCH) {
                    next = operand(scan);  // no choice: go on inside
                    break;
                }
                const char* save = input_;
                // Alternatives are tried from left to right and the first that lets the rest match
                // wins, even if a later one would be longer: a|ab on "ab" matches just "a".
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
        const int group = group_of(scan, opening ? int{OPEN} : int{CLOSE});
        const char* save = input_;
        // Bounds are written on the way back from a complete match, so a way that failed leaves
        // nothing to undo. For (a|b)+ on "ab" the second pass records 1 and 2 first, and the first
        // pass then finds the slots taken.
        if (!match(next)) return false;
        if (group < nmatch_) {
            int32_t& slot = opening ? pairs_[group].start : pairs_[group].end;
            if (slot == -1) slot = offset(save);
        }
        return true;
    }

    // Takes as many characters as it can, then gives them back one at a time until the rest
    // matches. For a*ab on "aaab" the count is 3; there the text has 'b' where the literal needs
    // 'a', so match() is skipped, and with 2 the rest fits.
    bool repeat(const unsigned char* scan, const unsigned char* next)
    {
        const char next_char = kind(next) == EXACTLY ? *operand_text(next) : '\0';
        const long minimum = kind(scan) == STAR ? 0 : 1;
        const char* save = input_;
        long count = count_repeats(operand(scan));
        // The characters counted are charged as well, so scanning a long run again and again draws
        // on the budget and not just the nodes visited.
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

    // Counts without moving input_. Only node kinds that piece() accepts as simple can occur as
    // the operand, so each step is exactly one character, and an EXACTLY operand needs just its
    // first byte compared.
    long count_repeats(const unsigned char* node) const
    {
        const char* scan = input_;
        switch (kind(node)) {
        case ANY: scan += std::strlen(scan); break;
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
        // The inequality flips the answer for a complement class. Bytes from 0x80 up are in no
        // class, so \D or \W accepts them, one byte at a time.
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

const unsigned char* first_node(const regexp& r) { return r.program + 1; }

// The magic byte can only tell a foreign or overwritten block while its memory is still readable;
// it does not check the nodes behind it.
bool damaged(const regexp* r) { return r == nullptr || r->program[0] != kMagic; }

}  // namespace

// On success the caller owns *out and passes it to regfree. On an error *out is not written.
int regcomp(regexp** out, const char* pattern)
{
    if (out == nullptr || pattern == nullptr) return kInvalidArgument;

    int flags = 0;
    compiler sizer(pattern, nullptr);
    if (const int error = sizer.run(flags)) return error;
    if (sizer.size() > kMaxProgram) return kTooBig;

    // The program's one declared byte is not counted, as the size already includes the magic byte.
    const size_t bytes = offsetof(regexp, program) + static_cast<size_t>(sizer.size());
    auto* r = static_cast<regexp*>(std::malloc(bytes));
    if (r == nullptr) return kOutOfMemory;
    compiler writer(pattern, r->program);
    if (const int error = writer.run(flags)) {
        std::free(r);
        return error;
    }
    r->slots = writer.groups() + 1;
    r->first = 0;
    r->anchored = 0;
    r->must_offset = -1;
    r->must_length = 0;

    // A single top-level branch: its first node tells the first character or the anchor, and a
    // leading repeat makes it worth looking for the longest literal every match must hold.
    const unsigned char* scan = first_node(*r);
    // END right after the first BRANCH means there is one alternative. For abc, first becomes 'a';
    // for ^abc, anchored is set; a pattern such as [ab]c gets neither.
    if (kind(next_node(scan)) == END) {
        scan = operand(scan);
        if (kind(scan) == EXACTLY) r->first = *operand_text(scan);
        else if (kind(scan) == BOL) r->anchored = 1;
        if (flags & kStarStart) {
            for (; scan; scan = next_node(scan)) {
                if (kind(scan) != EXACTLY) continue;
                const auto length = static_cast<int32_t>(std::strlen(operand_text(scan)));
                // Keeps the longest literal, the later one on a tie. In x*ab.abc that is abc: the
                // chain passes STAR, "ab", ANY and "abc". Operands of STAR, PLUS and BRANCH are
                // not on this chain, so parts that may be absent are not considered.
                if (length >= r->must_length) {
                    r->must_offset = static_cast<int32_t>(operand(scan) - r->program);
                    r->must_length = length;
                }
            }
        }
    }
    *out = r;
    return 0;
}

int re_nsubexp(const regexp* program)
{
    if (damaged(program)) return kInvalidArgument;
    return program->slots;
}

// Returns 1 for a match, 0 for none and an error code otherwise. pairs[0] is the whole match as
// start and end offsets: a+ on "xaab" gives 1 and 3. Slots for groups that took no part hold -1.
// pairs should be read only after a 1, since some ways out leave them untouched.
int regexec(const regexp* program, const char* text, int nmatch, match_pair* pairs)
{
    if (damaged(program) || text == nullptr) return kInvalidArgument;
    if (pairs == nullptr || nmatch < 0) nmatch = 0;

    // A text without the required literal cannot match, so one strstr saves the attempts.
    if (program->must_offset >= 0 &&
        !std::strstr(text, reinterpret_cast<const char*>(program->program + program->must_offset)))
        return 0;

    const size_t length = std::strlen(text);
    matcher m(text, nmatch, pairs, kBaseSteps + kStepsPerByte * static_cast<long>(length));
    const unsigned char* start = first_node(*program);
    if (program->anchored) {
        if (m.attempt(start, text)) return 1;
    } else if (program->first != '\0') {
        // Goes straight from one occurrence of the first character to the next. Once the matcher
        // has failed the loop must stop, as the budget is not renewed for the next start.
        for (const char* s = text; (s = std::strchr(s, program->first)) != nullptr; ++s) {
            if (m.attempt(start, s)) return 1;
            if (m.failed()) break;
        }
    } else {
        // The end of the text is a starting place too: $ on "abc" matches there with the empty
        // span 3 to 3.
        for (const char* s = text; s <= text + length; ++s) {
            if (m.attempt(start, s)) return 1;
            if (m.failed()) break;
        }
    }
    // A spent budget is reported as an error rather than as "no match", because the search was not
    // completed.
    return m.failed() ? kInternalError : 0;
}

void regerror(int code, const regexp*, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0) return;
    const char* text;
    char unknown[64];
    switch (code) {
    case kInvalidArgument: text = "invalid argument"; break;
    case kTooBig: text = "regular expression too big"; break;
    case kOutOfMemory: text = "out of memory"; break;
    case kUnbalancedParentheses: text = "parenteses () not balanced"; break;
    case kInvalidRange: text = "invalid character range"; break;
    case kUnbalancedBrackets: text = "brackets [] not balanced"; break;
    case kInvalidQuantifier: text = "quantifier operator invalid"; break;
    case kTrailingBackslash: text = "invalid escape \\ sequence"; break;
    case kInternalError: text = "internal error!"; break;
    default:
        if (code >= 0) {
            text = "no errors detected";
        } else {
            // Negating as unsigned is defined for the lowest int too.
            std::snprintf(unknown, sizeof unknown, "unknown error code (0x%x)!", -static_cast<unsigned>(code));
            text = unknown;
        }
    }
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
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
    // Both passes read the template in the same way, so the count from the first is exactly what
    // the second writes, apart from the closing zero.
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* src = templ; *src != '\0';) {
            char c = *src++;
            int group = -1;
            if (c == '&') group = 0;
            else if (c == '\\' && *src >= '0' && *src <= '9') group = *src++ - '0';
            if (group < 0) {
                // A backslash before any other character is kept, and that character follows on
                // the next turn.
                if (c == '\\' && (*src == '\\' || *src == '&')) c = *src++;
                if (pass == 1) *dst++ = c;
                else ++length;
                continue;
            }
            const match_pair p = pairs[group];
            // A group that took no part in the match, or that the pattern does not have, adds
            // nothing.
            if (p.start < 0 || p.end < p.start) continue;
            const auto size = static_cast<size_t>(p.end - p.start);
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

// The program is a single block without inner pointers, so one free releases it; a null program is
// allowed.
void regfree(regexp* program) { std::free(program); }

}  // namespace tambra::re
