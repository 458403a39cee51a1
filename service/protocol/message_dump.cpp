/*
 * Gates a message's own Dump() behind a lookup of its msgType in a fixed table.
 */
#include "service/protocol/message_dump.h"

#include <algorithm>
#include <iterator>

namespace quorvex {

namespace {

// Every message type that has a text dump, ascending.
constexpr int32_t kDumpedTypes[] = {
    0,   3,   5,   6,   9,   10,  12,  13,  15,  16,  25,  26,  31,  32,  34,  40,  50,  57,  58,  61,
    62,  63,  64,  65,  66,  68,  71,  81,  82,  88,  90,  91,  92,  93,  105, 112, 128, 129, 131, 134,
    135, 148, 154, 155, 156, 157, 158, 159, 160, 161, 176, 178, 179, 185, 197, 198, 220, 221, 240, 260,
    261, 297, 298, 300, 311, 341, 342, 343, 350, 351, 352, 353, 355, 356, 378, 379, 395, 396, 420, 421,
    468, 469, 485, 491, 492, 502, 503, 504, 505, 552, 569, 668, 669, 670, 671, 672, 673, 674, 690, 691,
    693, 694, 702, 703, 704, 710, 791, 792, 793, 794, 796, 797, 798, 799, 800, 801, 802, 803, 804, 805,
    806, 807, 816, 817, 818, 831, 837, 842, 866, 867, 868, 871, 874, 891,
};

// The binary search relies on kDumpedTypes staying ascending; a number inserted out of place could
// be missed or hide others. Type 5 is found, 4 is not.
bool has_dump(int32_t type)
{
    return std::binary_search(std::begin(kDumpedTypes), std::end(kDumpedTypes), type);
}

}  // namespace

std::string message_to_string(const SIPCCMessage& message)
{
    // Decode overwrites msgType, so a decoded object is judged by the number it carried. A listed
    // type still gives empty text if its class sets dumped to false.
    return has_dump(message.msgType) ? message.Dump() : std::string();
}

}  // namespace quorvex
