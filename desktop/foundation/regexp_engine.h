#pragma once
// The desktop's own regular-expression engine: a pattern is compiled once into a compact program of
// nodes and matched by backtracking, with offsets for every group. Patterns come from the platform's
// servers, so a match stops with an error once it has taken more steps (or nested deeper) than its
// bound allows: no pattern can hang the desktop. The names mirror the C library's <regex.h>, hence
// the namespace.

#include <cstdint>

namespace tambra::re {

struct regexp;  // one block from malloc: header and program; released with regfree

struct match_pair {
    int32_t start;  // -1 = unset
    int32_t end;    // exclusive
};

// Error codes (negative); their texts come from regerror.
enum : int {
    kInvalidArgument = -1,
    kTooBig = -2,
    kOutOfMemory = -3,
    kUnbalancedParentheses = -4,
    kInvalidRange = -5,
    kUnbalancedBrackets = -6,
    kInvalidQuantifier = -7,
    kTrailingBackslash = -8,
    kInternalError = -99,
};

// 0 and the new program in *out, or a negative code with *out untouched.
int regcomp(regexp** out, const char* pattern);
// The slot count (groups + 1); -1 for a null or damaged program.
int re_nsubexp(const regexp* program);
// 1 match, 0 none, -1 bad argument, -99 internal error or the match's step or depth bound passed.
// Fills the first nmatch pairs (pairs may be null).
int regexec(const regexp* program, const char* text, int nmatch, match_pair* pairs);
// The text of a code, cut to size - 1 characters and always NUL-terminated.
void regerror(int code, const regexp* program, char* buffer, int size);
// Matches text and builds the template's substitution in a new malloc block (*out, freed by the
// caller): 1 done, 0 no match (nothing allocated), -1 bad argument, -3 no memory, -99 internal.
int regsub(const regexp* program, const char* text, const char* templ, char** out);
void regfree(regexp* program);

}  // namespace tambra::re
