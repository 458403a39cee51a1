/*
 * Checks the list of name/value string pairs through its text form, its lookups by name and its
 * wire form. Encode and Decode return the number of bytes written or read, or -1 on failure. The
 * round trip feeds Encode's output to Decode and compares the lists.
 */
#include "service/protocol/MediaInfoList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

MediaInfoList two_pairs()
{
    MediaInfoList list;
    list.Add("p", "udp/rtp");
    list.Add("c", "PCMU");
    return list;
}

}  // namespace

TEST(MediaInfoList, EmptyListIsAZeroCount)
{
    MediaInfoList list;
    char bytes[8];
    ASSERT_EQ(list.Encode(bytes, sizeof bytes), 4);
    EXPECT_EQ(std::string(bytes, 4), std::string(4, '\0'));
    EXPECT_EQ(list.ToString(), "[]");
    EXPECT_EQ(list.EncodedLength(), 4u);
}

TEST(MediaInfoList, PrintsPairsInOrder)
{
    EXPECT_EQ(two_pairs().ToString(), "[p=udp/rtp,c=PCMU]");
}

TEST(MediaInfoList, RoundTrip)
{
    const MediaInfoList list = two_pairs();
    char bytes[64];
    const int32_t n = list.Encode(bytes, sizeof bytes);
    ASSERT_EQ(n, static_cast<int32_t>(list.EncodedLength()));
    // The 4-byte count, then each string with its terminating NUL: "p" 2, "udp/rtp" 8, "c" 2,
    // "PCMU" 5, so 21.
    EXPECT_EQ(n, 4 + 2 + 8 + 2 + 5);
    EXPECT_EQ(std::string(bytes, 4), std::string("\0\0\0\2", 4));  // count in network order

    MediaInfoList back;
    EXPECT_EQ(back.Decode(bytes, static_cast<size_t>(n)), n);
    EXPECT_EQ(back, list);
}

TEST(MediaInfoList, FirstValueWinsAndAllValuesKeepOrder)
{
    MediaInfoList list;
    list.Add("c", "PCMA");
    list.Add("p", "udp/rtp");
    list.Add("c", "G729");
    EXPECT_EQ(list.GetValue("c"), "PCMA");
    EXPECT_EQ(list.GetValue("x"), "");
    std::vector<std::string> values;
    list.GetValues("c", values);
    EXPECT_EQ(values, (std::vector<std::string>{"PCMA", "G729"}));
}

TEST(MediaInfoList, EncodeFailsWhenItDoesNotFit)
{
    char bytes[64];
    EXPECT_EQ(two_pairs().Encode(bytes, 3), -1);
    // Ten bytes hold the count and "p" (6 in all), leaving 4 for the 8 that "udp/rtp" needs.
    EXPECT_EQ(two_pairs().Encode(bytes, 10), -1);
}

TEST(MediaInfoList, DecodeCases)
{
    struct decode_case {
        const char* what;
        std::string bytes;
        int32_t consumed;
        size_t pairs;
    };
    // Explicit lengths keep the embedded NULs, which would otherwise end the string. A negative
    // count decodes as an empty list, and a failed decode must leave no pairs, even those read
    // before the bytes ran out.
    const decode_case cases[] = {
        {"under four bytes", std::string("\0\0\0", 3), -1, 0},
        {"zero count", std::string("\0\0\0\0", 4), 4, 0},
        {"negative count", std::string("\xFF\xFF\xFF\xFF", 4), 4, 0},
        {"one pair", std::string("\0\0\0\1k\0v\0", 8), 8, 1},
        {"pair cut before its value", std::string("\0\0\0\1k\0v", 7), -1, 0},
        {"huge count, one pair", std::string("\x7F\xFF\xFF\xFFk\0v\0", 8), -1, 0},
    };
    for (const decode_case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaInfoList list;
        EXPECT_EQ(list.Decode(c.bytes.data(), c.bytes.size()), c.consumed);
        EXPECT_EQ(list.Pairs().size(), c.pairs);
    }
}
