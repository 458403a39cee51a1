#pragma once
// A compiled pattern and the groups of its last match, over the desktop's regular-expression engine.
// Every failure is thrown as CRegExpException.

#include "desktop/foundation/regexp_engine.h"

#include <string>
#include <vector>

namespace tambra {

class CRegExpException {
public:
    explicit CRegExpException(int code) : code_(code) {}
    int GetCode() const { return code_; }
    std::string GetErrorText() const;

private:
    int code_;
};

class CRegExp {
public:
    explicit CRegExp(const char* pattern);
    ~CRegExp();
    CRegExp(const CRegExp&) = delete;
    CRegExp& operator=(const CRegExp&) = delete;

    // True when the pattern matches somewhere in text (up to its first NUL).
    bool Match(const std::string& text);

    int SubCount() const { return static_cast<int>(slots_.size()); }
    bool SubMatched(int i) const { return valid(i) && slots_[i].start != -1; }
    int GetSubStart(int i) const { return valid(i) ? slots_[i].start : -1; }
    int GetSubEnd(int i) const { return valid(i) ? slots_[i].end : -1; }
    std::string GetSubString(int i) const;
    int ResetSubs();

    static int ThrowIfError(int code);

private:
    bool valid(int i) const { return i >= 0 && i < SubCount(); }

    re::regexp* program_ = nullptr;
    std::string text_;
    std::vector<re::match_pair> slots_;
};

}  // namespace tambra
