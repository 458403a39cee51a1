#include "service/foundation/Spliter.h"

#include <new>
#include <utility>

CSpliter::CSpliter(std::string text, std::string sep1, std::string sep2, std::string sep3)
    : value(std::move(text))
{
    if (sep1.empty()) return;

    size_t start = 0;
    try {
        for (size_t at = value.find(sep1); at != std::string::npos; at = value.find(sep1, start)) {
            children.emplace_back(value.substr(start, at - start), sep2, sep3, std::string());
            start = at + sep1.size();
        }
    } catch (const std::bad_alloc&) {
        // Out of memory part-way: keep the pieces so far; the rest still becomes the last piece.
    }
    children.emplace_back(value.substr(start), std::move(sep2), std::move(sep3), std::string());
}
