/*
 * Checks the SHA-1 class against known digests, around the padding boundary and when input follows
 * a result. digest_of feeds a message into a fresh hasher, once or many times over, and returns
 * lowercase hex for the comparison. The last case drives one hasher by hand, because it depends on
 * state kept between calls.
 */
#include "service/foundation/public/SHA1.h"

#include "hex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string digest_of(const std::string& message, int repeat = 1)
{
    quorvex::sha1 sha;
    for (int i = 0; i < repeat; ++i) sha.input(message.data(), message.size());
    EXPECT_FALSE(sha.corrupted());
    return test_hex::text(sha.result());
}

TEST(Sha1, MatchesTheRfc3174Vectors)
{
    EXPECT_EQ(digest_of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(digest_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(digest_of("a", 1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // 64 characters fed ten times make 640 bytes, and each call hands over exactly one 64-byte
    // block.
    EXPECT_EQ(digest_of("0123456701234567012345670123456701234567012345670123456701234567", 10),
              "dea356a2cddd90c7a7ecedc5ebb563934f460452");
}

// Lengths either side of the 56 bytes that still leave room for the bit length in the last block.
TEST(Sha1, MessagesOf56To63BytesEndInTwoBlocks)
{
    struct {
        size_t length;
        const char* digest;
    } const cases[] = {
        {55, "04bb34aef4880b625e6b1564a014abd25fc02bfe"},
        {56, "83b9fcb6d3e3b20f376ab989a1b6353bcc6c0f44"},
        {63, "ab15090e8dbe512f3733350f9623ab11f9b5165b"},
        {64, "54305ee7e4c7bc5a96afc6d1994fc52d9bcb665f"},
    };
    for (const auto& c : cases) {
        std::string message;
        // The bytes run 1, 8, 15 and so on, so a swapped or misplaced byte changes the digest.
        for (size_t i = 0; i < c.length; ++i) message += static_cast<char>((i * 7 + 1) & 0xFF);
        EXPECT_EQ(digest_of(message), c.digest) << c.length;
    }
}

TEST(Sha1, InputAfterTheResultCorrupts)
{
    quorvex::sha1 sha;
    sha.input("abc", 3);
    const auto first = sha.result();
    EXPECT_EQ(sha.result(), first);
    // Zero bytes after a result change nothing; one real byte does.
    sha.input("", 0);
    EXPECT_FALSE(sha.corrupted());
    sha.input("d", 1);
    EXPECT_TRUE(sha.corrupted());

    sha.reset();
    EXPECT_FALSE(sha.corrupted());
    sha.input("abc", 3);
    EXPECT_EQ(sha.result(), first);
}

}  // namespace
