#pragma once
// A text split by up to three levels of separators into a tree: the root holds the whole text,
// its children the pieces between first-level separators, theirs the pieces between second-level
// separators, and so on. The service and the desktop share this class.

#include <string>
#include <vector>

class CSpliter {
public:
    CSpliter(std::string text, std::string sep1, std::string sep2, std::string sep3);
    CSpliter(const CSpliter&) = default;
    CSpliter(CSpliter&&) = default;
    CSpliter& operator=(const CSpliter&) = default;
    CSpliter& operator=(CSpliter&&) = default;
    virtual ~CSpliter() = default;

    // Readers walk these directly: the i-th child of the root is the i-th first-level piece.
    std::vector<CSpliter> children;
    std::string value;
};
