/*
 * Lays out the lines a dumper gathered as text, sorted and aligned under a header.
 */
#include "service/protocol/message_codec.h"

#include <cstring>

namespace quorvex::wire {

std::string dumper::format(const char* header, int label_column, bool newline_at_end) const
{
    std::vector<line> ordered = lines_;
    // Stable, so lines of equal rank keep declaration order. Explicit ranks below 1000 precede
    // unranked fields.
    std::stable_sort(ordered.begin(), ordered.end(), [](const line& a, const line& b) { return a.order < b.order; });

    size_t column = static_cast<size_t>(label_column);
    // Labelled lines carry their own padding and are not measured. Names of 3 and 8 characters
    // give column 9.
    if (column == 0)
        for (const line& l : ordered)
            if (!l.label) column = std::max(column, std::strlen(l.name) + 1);

    std::string text = header;
    text += '\n';
    for (size_t i = 0; i < ordered.size(); ++i) {
        const line& l = ordered[i];
        if (l.label) {
            text += l.label;
        } else {
            const size_t length = std::strlen(l.name);
            text += l.name;
            // A name reaching a fixed column gets a bare "=".
            text += length >= column ? "=" : std::string(column - length, ' ') + "= ";
        }
        text += l.value;
        if (i + 1 < ordered.size() || newline_at_end) text += '\n';
    }
    return text;
}

}  // namespace quorvex::wire
