/*
 * Pins how a transport and a codec are picked from what the far end offers, and which offers
 * survive filtering. The choices go by rank rather than by the order offered, with a fixed
 * fallback when nothing usable is left. The list tests compare the printed form, so order and
 * duplicates count too.
 */
#include "service/media/media_negotiation.h"

#include "service/foundation/codec_table.h"

#include <gtest/gtest.h>

using namespace quorvex;

TEST(MediaNegotiation, ChooseTransport)
{
    const struct {
        std::vector<std::string> offered;
        const char* chosen;
    } cases[] = {
        {{"udp", "udp/rtp"}, "udp/rtp"},
        {{"udp/rtp", "udp"}, "udp/rtp"},
        {{"udp"}, "udp"},
        {{}, "udp"},
        {{"udp/rtp", "tcp"}, "tcp"},  // an unranked name ties with the best and comes last
    };
    for (const auto& c : cases) EXPECT_EQ(choose_transport(c.offered), c.chosen) << ::testing::PrintToString(c.offered);
}

TEST(MediaNegotiation, ChooseCodec)
{
    // The flag lifts ILBC above G729 but leaves G711 ahead of G711/20. With no usable codec the
    // result is the text "NULL", not an empty string.
    const struct {
        std::vector<std::string> offered;
        bool isac_first;
        const char* chosen;
    } cases[] = {
        {{"ILBC", "G729"}, false, "G729"},
        {{"ILBC", "G729"}, true, "ILBC"},
        {{"G711", "G711/20"}, false, "G711"},
        {{"G711", "G711/20"}, true, "G711"},
        {{"G729/20", "G711"}, true, "G729/20"},
        {{}, false, "NULL"},
        // the engine cannot run iSAC: the next ranked codec is taken in its place
        {{"G711", "ISAC", "ILBC"}, true, "ILBC"},
        {{"ISAC", "G729/20"}, false, "G729/20"},
        {{"ISAC"}, true, "NULL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_codec(c.offered, c.isac_first), c.chosen) << ::testing::PrintToString(c.offered) << c.isac_first;
    // The fallback name must also be safe to look up: its descriptor has zero sizes.
    const codec_descriptor none = find_codec(choose_codec({}, true));
    EXPECT_EQ(none.frame_ms + none.frame_bytes + none.extra, 0);
}

TEST(MediaNegotiation, OwnListAndFilter)
{
    EXPECT_EQ(supported_media_list().ToString(), "[p=udp,p=udp/rtp,c=G729,c=G729/20,c=ILBC,c=G711,c=G711/20]");

    // Seven entries go in and three come out in their offered order. The odd-case name, the
    // unknown type x, NULL and ISAC are dropped.
    MediaInfoList offered;
    offered.Add("c", "NULL");
    offered.Add("c", "G729");
    offered.Add("p", "udp/rtp");
    offered.Add("c", "g729");  // names are compared exactly
    offered.Add("x", "G729");
    offered.Add("c", "G729");  // kept twice
    offered.Add("c", "ISAC");
    EXPECT_EQ(filter_supported_media(offered).ToString(), "[c=G729,p=udp/rtp,c=G729]");
}
