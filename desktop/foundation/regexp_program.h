#pragma once
// The compiled program of the desktop's regular-expression engine, shared by its compiler and its
// matcher (not for other users: they go through regexp_engine.h).

#include "desktop/foundation/regexp_engine.h"

#include <cstdint>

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

struct regexp {
    int32_t slots;       // groups + 1
    char first;          // the character every match begins with, 0 = unknown
    char anchored;       // matches only at offset 0
    int32_t must_offset; // a substring every match holds, offset into program; -1 = none
    int32_t must_length;
    unsigned char program[1];
};

constexpr unsigned char kMagic = 0x9C;
constexpr int kNodeSize = 3;
constexpr const char* kClassLetters = "mabcdglpnsuxw";  // a CLASS operand is a position in this text
constexpr unsigned char kComplement = 0x80;             // ... with this bit for the upper-case letter

inline bool ascii_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline bool ascii_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool ascii_alpha(unsigned char c) { return ascii_lower(c) || ascii_upper(c); }
inline bool ascii_print(unsigned char c) { return c >= 0x20 && c < 0x7F; }
inline bool word_char(unsigned char c) { return ascii_alpha(c) || ascii_digit(c) || c == '_'; }

// Bytes of 0x80 and above belong to no class (they are pieces of UTF-8 characters).
inline bool in_class(int index, unsigned char c)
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

// Walking the program.
inline int kind(const unsigned char* p) { return p ? int{*p} : int{END}; }
inline const unsigned char* next_node(const unsigned char* p)
{
    const int offset = ((p[1] & 0x7F) << 8) | p[2];
    if (offset == 0) return nullptr;
    return *p == BACK ? p - offset : p + offset;
}
inline const unsigned char* operand(const unsigned char* p) { return p + kNodeSize; }
inline const char* operand_text(const unsigned char* p) { return reinterpret_cast<const char*>(p + kNodeSize); }
inline int group_of(const unsigned char* p, int base)
{
    if (*p != base) return *p - base;
    const unsigned char* o = operand(p);
    return (o[0] << 8) | o[1];
}
inline bool is_open(int k) { return k >= OPEN && k < OPEN + 10; }
inline bool is_close(int k) { return k >= CLOSE && k < CLOSE + 10; }
inline const unsigned char* first_node(const regexp& r) { return r.program + 1; }

inline bool damaged(const regexp* r) { return r == nullptr || r->program[0] != kMagic; }

}  // namespace tambra::re
