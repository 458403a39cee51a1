/*
 * Compiles a pattern into a node program held in one malloc block, which regfree releases. regcomp
 * runs the same parser twice, once without a buffer to learn the size and once writing, so both
 * runs must emit the same number of bytes. The parser descends from reg (alternatives) through
 * branch (a sequence) and piece (an atom with its quantifier) to atom, which calls reg again for a
 * group. Nodes are emitted first and linked afterwards by tail. From the finished nodes regcomp
 * then derives the first character, the anchor and a required literal.
 */
#include "desktop/foundation/regexp_program.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tambra::re {

namespace {

constexpr long kMaxProgram = 32766;
constexpr int kMaxGroups = 32766;
constexpr const char* kMeta = "^$.[()|?+*\\";

// Flags of a parsed piece.
constexpr int kWorst = 0;
constexpr int kHasWidth = 1;    // never matches the empty string
constexpr int kSimple = 2;      // always exactly one character
constexpr int kStarStart = 4;   // begins with a piece repeated by '*' or '+'
constexpr int kAnchorsOnly = 8; // matches nothing but word anchors (zero width)

bool is_quantifier(char c) { return c == '*' || c == '+' || c == '?'; }

// Two passes over the pattern: the first (code null) only adds up the program's size.
class compiler {
public:
    compiler(const char* pattern, unsigned char* code) : parse_(pattern), code_(code) {}

    // The magic byte takes offset 0, so no node can start there and 0 is free to mean "none" for
    // nodes and links. flags ends up describing the whole pattern; regcomp uses its kStarStart
    // bit.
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
    // The link starts as 0, the end of a chain, until tail fills it. While sizing there is no
    // position worth keeping, so a dummy 1 is returned: it is nonzero, which tells reg and branch
    // that they already hold a node.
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
        // Links are distances, so those inside the moved block stay right. This holds only while
        // the atom is the last thing in the program and nothing before it links to it yet, which
        // is why branch links a piece only after piece() has returned.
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
        for (long n = next_of(last); n != 0; n = next_of(last)) last = n;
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

    // Parses alternatives up to a ')' or the end and returns the first node: OPEN for a group,
    // else the first BRANCH. flags starts with the two bits that every alternative must have and
    // loses each one at the first alternative without it, so a|b* counts as possibly empty. Group
    // numbers are given when the '(' is read, so they follow the opening parentheses from left to
    // right.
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
            if (result != 0) tail(result, br);
            else result = br;
            if (!(branch_flags & kHasWidth)) flags &= ~kHasWidth;
            if (!(branch_flags & kAnchorsOnly)) flags &= ~kAnchorsOnly;
            flags |= branch_flags & kStarStart;
        } while (*parse_ == '|');

        const long ender = paren ? group_node(CLOSE, group) : node(END);
        tail(result, ender);
        if (!sizing()) {
            // The chain of alternatives now ends at the closing node, and each alternative's own
            // sequence is tied to that node too. In ab|c both EXACTLY nodes thus link to END, and
            // neither runs on into the next BRANCH.
            for (long br = result; br != 0; br = next_of(br)) operand_tail(br, ender);
        }
        if (paren) {
            if (*parse_++ != ')') return fail(kUnbalancedParentheses);
        } else if (*parse_ != '\0') {
            return fail(kUnbalancedParentheses);  // only a ')' can stop the top level early
        }
        return result;
    }

    long group_node(unsigned char base, int group)
    {
        if (group <= 9) return node(static_cast<unsigned char>(base + group));
        const long at = node(base);
        emit_group_number(group);
        return at;
    }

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
        // An empty alternative, as in a| or (), still gets an operand, because what follows a
        // BRANCH node is always read as its operand.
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
        // Must come before *parse_ is read: an unclosed group has already moved parse_ past the
        // terminating zero.
        if (error_) return 0;
        char op = *parse_;
        if (!is_quantifier(op)) {
            flags = atom_flags;
            return result;
        }
        // Repeating something that can match nothing would loop without moving, so (a*)* and ^*
        // are refused. (a*)? is allowed because it tries the atom at most once.
        if (!(atom_flags & kHasWidth) && op != '?') return fail(kInvalidQuantifier);
        ++parse_;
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
        flags = op == '?' ? kWorst : (kWorst | kStarStart | (op == '+' ? kHasWidth : 0));

        if (op == '*' && (atom_flags & kSimple)) {
            insert(STAR, result);
        } else if (op == '*') {
            // x* as (x&|): the atom then a loop back, or nothing.
            insert(BRANCH, result);
            // The first call ties the atom's end to the new BACK. The second finds BACK as the
            // last node of that chain and points it at the BRANCH, which closes the loop. The two
            // tail calls then add the way out, a second BRANCH whose operand is NOTHING, so their
            // order must stay.
            operand_tail(result, node(BACK));
            operand_tail(result, result);
            tail(result, node(BRANCH));
            tail(result, node(NOTHING));
        } else if (op == '+' && (atom_flags & kSimple)) {
            insert(PLUS, result);
        } else if (op == '+') {
            // x+ as x(&|): after the atom, prefer another pass.
            const long next = node(BRANCH);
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

    // The operand lists each member as a byte and ends with a zero. A ']' or '-' in first place,
    // or right after '^', is a member. For [a-d], 'a' is emitted as a plain character, then the
    // range starts at 'b' and adds b, c and d.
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
            if (from > to + 1) return fail(kInvalidRange);
            for (int member = from; member <= to; ++member) emit_byte(static_cast<unsigned char>(member));
            ++parse_;
        }
        emit_byte(0);
        if (*parse_ != ']') return fail(kUnbalancedBrackets);
        ++parse_;
        flags |= kHasWidth | kSimple;
        return result;
    }

    // There are three outcomes: \< and \> become word anchors, a letter found in kClassLetters
    // becomes a class, with its capital as the complement, and any other character stands for
    // itself, so \. matches a dot.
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
        // Takes the characters up to the next special one as a single node. In abc* it stops at
        // '*', gives back the c and emits ab; the next piece() then reads c alone, which is simple
        // enough for STAR.
        size_t length = std::strcspn(parse_, kMeta);
        if (length == 0) return fail(kInternalError);
        if (length > 1 && is_quantifier(parse_[length])) --length;  // the quantifier takes the last one
        flags |= kHasWidth;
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

}  // namespace

// Returns 0 and stores the new program in *out, or returns an error code and leaves *out as it
// was. Syntax errors show up in the sizing run, before any memory is taken.
int regcomp(regexp** out, const char* pattern)
{
    if (out == nullptr || pattern == nullptr) return kInvalidArgument;

    int flags = 0;
    compiler sizer(pattern, nullptr);
    if (const int error = sizer.run(flags)) return error;
    if (sizer.size() > kMaxProgram) return kTooBig;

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
    // With several alternatives the first BRANCH links to another BRANCH instead of END. No hint
    // is set then, since it would hold for one alternative only.
    if (kind(next_node(scan)) == END) {
        scan = operand(scan);
        if (kind(scan) == EXACTLY) r->first = *operand_text(scan);
        else if (kind(scan) == BOL) r->anchored = 1;
        if (flags & kStarStart) {
            for (; scan; scan = next_node(scan)) {
                if (kind(scan) != EXACTLY) continue;
                const auto length = static_cast<int32_t>(std::strlen(operand_text(scan)));
                // On equal length the later literal wins. The loop visits only the top-level
                // chain, so a literal inside a group or an optional part, which a match may lack,
                // is passed over.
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

// The text is cut to fit size and still ends with a zero; without a buffer nothing is written.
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
            std::snprintf(unknown, sizeof unknown, "unknown error code (0x%x)!", -static_cast<unsigned>(code));
            text = unknown;
        }
    }
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
}

void regfree(regexp* program) { std::free(program); }

}  // namespace tambra::re
