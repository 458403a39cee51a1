/*
 * Compiles a pattern once and runs it against one text at a time. Match keeps a copy of the text
 * and fills slots_ with offsets into that copy, which the group calls read until the next Match or
 * ResetSubs; negative engine codes become exceptions in ThrowIfError.
 */
#include "desktop/foundation/CRegExp.h"

namespace tambra {

namespace {
constexpr int kErrorTextSize = 128;
}

std::string CRegExpException::GetErrorText() const
{
    char buffer[kErrorTextSize];
    re::regerror(code_, nullptr, buffer, kErrorTextSize);
    return buffer;
}

CRegExp::CRegExp(const char* pattern)
{
    ThrowIfError(re::regcomp(&program_, pattern));
    const int slots = re::re_nsubexp(program_);
    if (slots < 0) {
        // The destructor does not run when a constructor throws, so the program is freed here.
        re::regfree(program_);
        throw CRegExpException(slots);
    }
    slots_.assign(static_cast<size_t>(slots), re::match_pair{-1, -1});
}

CRegExp::~CRegExp() { re::regfree(program_); }

bool CRegExp::Match(const std::string& text)
{
    text_ = text;
    ResetSubs();
    return ThrowIfError(re::regexec(program_, text_.c_str(), SubCount(), slots_.data())) == 1;
}

std::string CRegExp::GetSubString(int i) const
{
    if (!valid(i) || slots_[i].start < 0 || slots_[i].end < slots_[i].start) return std::string();
    // With the text "ab-42" and a slot of 3 to 5 this is substr(3, 2), "42".
    return text_.substr(static_cast<size_t>(slots_[i].start), static_cast<size_t>(slots_[i].end - slots_[i].start));
}

int CRegExp::ResetSubs()
{
    for (re::match_pair& slot : slots_) slot = re::match_pair{-1, -1};
    return SubCount();
}

int CRegExp::ThrowIfError(int code)
{
    if (code < 0) throw CRegExpException(code);
    return code;
}

}  // namespace tambra
