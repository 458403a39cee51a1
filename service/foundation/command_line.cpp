/*
 * Splits a command line in one pass over its characters, with two flags for being inside an
 * argument and inside quotes.
 */
#include "service/foundation/command_line.h"

namespace quorvex {
namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> command_line_to_argv(const std::string& line)
{
    std::vector<std::string> args;
    bool in_argument = false;
    bool quoted = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                args.back() += c;
            continue;
        }
        if (is_separator(c)) {
            in_argument = false;
            continue;
        }
        // Opened before the quote is looked at, so "" alone gives an empty argument. A quote
        // within an argument continues it: a"b c"d becomes the one argument ab cd.
        if (!in_argument) {
            args.emplace_back();
            in_argument = true;
        }
        if (c == '"')
            quoted = true;
        else
            args.back() += c;
    }
    return args;
}

}  // namespace quorvex
