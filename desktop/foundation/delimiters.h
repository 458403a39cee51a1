#pragma once
// Lists that travel between the desktop's windows as one text: pieces joined by a delimiter, with a
// delimiter character inside a piece escaped ("|" as "##1", ";" as "##2", "," as "##3", ":" as "##4").
// Texts are UTF-8.

#include <set>
#include <string>
#include <vector>

namespace tambra {

// Empties out and cuts text at every delimiter, restoring the delimiter's escape in each piece. A
// delimiter is one ASCII character or one UTF-8 character (a longer delimiter starting with ASCII
// never matches: the text stays one piece). A text ending with the delimiter ends with an empty
// piece. False (out empty) when text or delimiter is empty.
bool SplitByDelimiter(const std::string& text, const std::string& delimiter, std::vector<std::string>& out);
// Replace every escape of c by c, or every c by its escape; other characters leave the piece as is.
std::string UnescapeDelimiter(const std::string& piece, char c);
std::string EscapeDelimiter(const std::string& piece, char c);

namespace Basis {

// A cursor over a copy of a text, cutting it at any of a set of delimiter characters.
class CGeTokenString {
public:
    CGeTokenString(std::string text, std::set<char> delimiters);
    virtual ~CGeTokenString() = default;

    // From the cursor up to the next delimiter (or the end); the cursor moves past that delimiter.
    std::string NextToken();
    std::string Rest() const;  // empty once the cursor has passed the end
    bool AtEnd() const { return cursor_ >= text_.size(); }
    void Reset() { cursor_ = 0; }

private:
    std::string text_;
    std::set<char> delimiters_;
    size_t cursor_ = 0;
};

}  // namespace Basis
}  // namespace tambra
