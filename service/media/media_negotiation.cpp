/*
 * Lists the transports and codecs the service offers, cuts a peer's offer down to them, and picks
 * one transport and one codec by rank. Offers and choices both go through refused(), so a codec
 * named there can neither be announced nor win. The picks work on plain name lists and do not
 * filter out unknown names themselves.
 */
#include "service/media/media_negotiation.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace quorvex {
namespace {

constexpr const char* kTransportKey = "p";
constexpr const char* kCodecKey = "c";

// Codecs the voice engine cannot run: never offered and never picked, so a call falls to the next one.
constexpr const char* kRefusedCodecs[] = {"ISAC"};

bool refused(const std::string& codec)
{
    return std::find(std::begin(kRefusedCodecs), std::end(kRefusedCodecs), codec) != std::end(kRefusedCodecs);
}

struct ranked {
    const char* name;
    int rank;
};

// The lower rank is preferred, so plain RTP wins over "udp" whichever comes first in the offer.
constexpr ranked kTransportRanks[] = {{"udp/rtp", 0}, {"udp", 1}};
constexpr ranked kG729FirstRanks[] = {{"G729", 0}, {"G729/20", 1}, {"ISAC", 2},
                                      {"ILBC", 3}, {"G711", 4},    {"G711/20", 5}};
constexpr ranked kIsacFirstRanks[] = {{"ISAC", 0}, {"ILBC", 1}, {"G729", 2},
                                      {"G729/20", 3}, {"G711", 4}, {"G711/20", 5}};

template <size_t N>
int rank_of(const std::string& name, const ranked (&order)[N])
{
    for (const ranked& entry : order) {
        if (name == entry.name) return entry.rank;
    }
    return 0;
}

// The lowest rank wins; a later name of equal rank displaces an earlier one.
template <size_t N>
std::string best(const std::vector<std::string>& names, const ranked (&order)[N], const char* none)
{
    // With G729 first, the names G711, G729/20, ILBC have ranks 4, 1 and 3: the second displaces
    // the first, the third does not, and G729/20 wins.
    if (names.empty()) return none;
    size_t winner = 0;
    for (size_t i = 1; i < names.size(); ++i) {
        if (rank_of(names[i], order) <= rank_of(names[winner], order)) winner = i;
    }
    return names[winner];
}

}  // namespace

MediaInfoList supported_media_list()
{
    MediaInfoList list;
    list.Add(kTransportKey, "udp");
    list.Add(kTransportKey, "udp/rtp");
    for (const char* codec : {"G729", "G729/20", "ILBC", "ISAC", "G711", "G711/20"}) {
        if (!refused(codec)) list.Add(kCodecKey, codec);
    }
    return list;
}

MediaInfoList filter_supported_media(const MediaInfoList& offered)
{
    const MediaInfoList own = supported_media_list();
    MediaInfoList kept;
    for (const MediaInfoList::pair& entry : offered.Pairs()) {
        const auto& pairs = own.Pairs();
        // Key and value must both match, letter for letter, so "g729" is not kept.
        if (std::find(pairs.begin(), pairs.end(), entry) != pairs.end()) kept.Add(entry.first, entry.second);
    }
    return kept;
}

std::string choose_transport(const std::vector<std::string>& names)
{
    return best(names, kTransportRanks, "udp");
}

std::string choose_codec(const std::vector<std::string>& names, bool isac_first)
{
    std::vector<std::string> usable;
    // Refused names go before the ranking, since ISAC would otherwise win the ISAC-first order
    // with rank 0. ISAC, ILBC, G729 then gives ILBC, and ISAC alone gives "NULL".
    std::copy_if(names.begin(), names.end(), std::back_inserter(usable), [](const std::string& n) { return !refused(n); });
    return isac_first ? best(usable, kIsacFirstRanks, "NULL") : best(usable, kG729FirstRanks, "NULL");
}

}  // namespace quorvex
