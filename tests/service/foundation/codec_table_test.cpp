/*
 * Pins the codec table row by row, the lookup by name with its fallback, and the payload size
 * worked out from a row and a packet time. The lookup hands its row to the payload calculation, so
 * figures checked in the first two tests are the inputs of the third.
 */
#include "service/foundation/codec_table.h"

#include <gtest/gtest.h>

#include <string>

using quorvex::codec_descriptor;

TEST(CodecTable, HoldsTheSevenRowsInOrder)
{
    const codec_descriptor expected[] = {{"NULL", 0, 0, 0},     {"G729", 10, 10, 160}, {"G729/20", 10, 10, 160},
                                         {"ILBC", 30, 50, 480}, {"ISAC", 0, 0, 0},     {"G711", 10, 10, 160},
                                         {"G711/20", 10, 10, 160}};
    // Ends the test on a different row count, because the loop indexes the table by the expected
    // rows.
    ASSERT_EQ(quorvex::codec_table.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const codec_descriptor& row = quorvex::codec_table[i];
        EXPECT_EQ(row.name, expected[i].name);
        EXPECT_EQ(row.frame_ms, expected[i].frame_ms) << row.name;
        EXPECT_EQ(row.frame_bytes, expected[i].frame_bytes) << row.name;
        EXPECT_EQ(row.extra, expected[i].extra) << row.name;
    }
}

TEST(CodecTable, LookupIsExactAndFallsBackToTheNullRow)
{
    const struct {
        std::string name;
        const char* row;
        int frame_ms, frame_bytes, extra;
    } cases[] = {{"G729/20", "G729/20", 10, 10, 160}, {"ILBC", "ILBC", 30, 50, 480}, {"g729", "NULL", 0, 0, 0},
                 {"", "NULL", 0, 0, 0},                {"G729 ", "NULL", 0, 0, 0},     {"G711", "G711", 10, 10, 160}};
    for (const auto& c : cases) {
        const codec_descriptor row = quorvex::find_codec(c.name);
        EXPECT_EQ(row.name, c.row) << c.name;
        EXPECT_EQ(row.frame_ms, c.frame_ms) << c.name;
        EXPECT_EQ(row.frame_bytes, c.frame_bytes) << c.name;
        EXPECT_EQ(row.extra, c.extra) << c.name;
    }
}

TEST(CodecTable, PayloadOfAPacketCountsZeroFiguresAsTen)
{
    // Whole frames count: ILBC at 60 ms is 60 / 30 = 2 frames of 50 bytes, 100, and at 20 ms no
    // full frame, 0. ISAC has zero figures, so 60 / 10 * 10 = 60.
    const struct {
        const char* codec;
        int packet_ms;
        int payload;
    } cases[] = {{"ILBC", 60, 100}, {"G729", 60, 60}, {"ISAC", 60, 60}, {"NULL", 20, 20}, {"ILBC", 20, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(quorvex::codec_payload_bytes(quorvex::find_codec(c.codec), c.packet_ms), c.payload) << c.codec;
}
