/*
 * Tests the AES cipher class and the buffer functions built on it. Published vectors fix the
 * single-block results for both implementations; the table code then serves as the reference for
 * the fastest one over runs of blocks. The buffer tests run once per implementation and cover
 * padding, lengths, partial blocks and work in place. A cipher gets its key through MakeKey before
 * it handles a block, which keyed does for the tests.
 */
#include "service/foundation/public/AES.h"

#include "hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using test_hex::bytes;
using test_hex::text;

using implementation = CRijndael::implementation;
const implementation kImplementations[] = {implementation::fastest, implementation::tables};

// Takes the key in hexadecimal, two digits a byte, so 32, 48 or 64 digits give the 16, 24 or 32
// bytes MakeKey accepts. The check is an EXPECT because a gtest ASSERT returns without a value and
// can't stand in a function that returns one.
CRijndael keyed(const std::string& key_hex, implementation which = implementation::fastest)
{
    const std::vector<uint8_t> key = bytes(key_hex);
    CRijndael cipher(which);
    EXPECT_TRUE(cipher.MakeKey(key.data(), static_cast<int>(key.size())));
    return cipher;
}

struct block_vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197 appendix B and the three examples of appendix C.
const block_vector kVectors[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(CRijndael, BlocksMatchTheFipsVectors)
{
    for (const implementation which : kImplementations) {
        for (const block_vector& v : kVectors) {
            SCOPED_TRACE(v.key);
            const CRijndael cipher = keyed(v.key, which);
            const std::vector<uint8_t> plain = bytes(v.plain);
            uint8_t out[16];
            cipher.EncryptBlock(plain.data(), out);
            EXPECT_EQ(text(out), v.cipher);
            // Deciphering onto its own input also checks that a block may be overwritten while it
            // is being read.
            cipher.DecryptBlock(out, out);
            EXPECT_EQ(text(out), v.plain);
        }
    }
}

// The instructions take eight blocks at a time: every count of blocks around that, each key length,
// in place and apart, must give the table code's bytes.
TEST(CRijndael, ImplementationsAgreeOnEveryBlockCount)
{
    for (const char* key : {"000102030405060708090a0b0c0d0e0f", "000102030405060708090a0b0c0d0e0f1011121314151617",
                            "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"}) {
        const CRijndael fastest = keyed(key, implementation::fastest);
        const CRijndael tables = keyed(key, implementation::tables);
        // Counts to 19 cover no block, fewer than eight, exactly one and two groups of eight, and
        // leftovers after them: 19 is two groups and three blocks.
        for (int blocks = 0; blocks <= 19; ++blocks) {
            SCOPED_TRACE(std::string(key) + " blocks " + std::to_string(blocks));
            std::vector<uint8_t> plain(static_cast<size_t>(16 * blocks));
            // A byte differs by 112 from the one 16 places on, so the blocks within a group of
            // eight all differ and a mixed-up order would show.
            for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + blocks);
            std::vector<uint8_t> expected(plain.size());
            tables.EncryptBlocks(plain.data(), expected.data(), blocks);
            std::vector<uint8_t> apart(plain.size());
            fastest.EncryptBlocks(plain.data(), apart.data(), blocks);
            EXPECT_EQ(apart, expected);

            // Starting from the table code's output makes the fastest code undo what the other
            // implementation enciphered.
            std::vector<uint8_t> in_place = expected;
            fastest.DecryptBlocks(in_place.data(), in_place.data(), blocks);
            EXPECT_EQ(in_place, plain);
        }
    }
}

TEST(CRijndael, RefusesKeysOfOtherLengths)
{
    // The array is as long as the largest length tried, so even a cipher that read the key before
    // refusing it would stay inside.
    const uint8_t key[33] = {};
    CRijndael cipher;
    for (int length : {0, 15, 17, 31, 33}) EXPECT_FALSE(cipher.MakeKey(key, length)) << length;
}

class BufferCipher : public ::testing::TestWithParam<implementation> {
protected:
    // gtest sets the parameter before it constructs the fixture, so GetParam can be used in a
    // member initializer.
    const CRijndael cipher = keyed("000102030405060708090a0b0c0d0e0f", GetParam());
};

TEST_P(BufferCipher, PadsTheTailWithSpacesToWholeBlocks)
{
    std::vector<uint8_t> plain(52);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);
    uint8_t enciphered[64];
    // 52 bytes are three blocks and 4 bytes over; the fourth block is filled with 12 spaces,
    // giving 64.
    ASSERT_EQ(encipher_buffer(cipher, plain.data(), 52, enciphered), 64);

    uint8_t deciphered[64];
    decipher_buffer(cipher, enciphered, 64, deciphered);
    EXPECT_EQ(0, std::memcmp(deciphered, plain.data(), 52));
    // Deciphering leaves the padding in place, hexadecimal 20 twelve times, so the original length
    // has to be known from elsewhere.
    EXPECT_EQ(text(std::vector<uint8_t>(deciphered + 52, deciphered + 64)), "202020202020202020202020");
}

TEST_P(BufferCipher, LengthsRoundUpToBlocks)
{
    // A whole number of blocks gets no extra padding block: 16 stays 16 and 0 stays 0, while 17
    // becomes 32.
    uint8_t in[48] = {};
    uint8_t out[48];
    EXPECT_EQ(encipher_buffer(cipher, in, 0, out), 0);
    EXPECT_EQ(encipher_buffer(cipher, in, 1, out), 16);
    EXPECT_EQ(encipher_buffer(cipher, in, 16, out), 16);
    EXPECT_EQ(encipher_buffer(cipher, in, 17, out), 32);
    EXPECT_EQ(encipher_buffer(cipher, in, 48, out), 48);
}

TEST_P(BufferCipher, EqualBlocksEncipherEqually)
{
    uint8_t in[32];
    std::memset(in, 'x', sizeof in);
    uint8_t out[32];
    encipher_buffer(cipher, in, 32, out);
    // Each block is enciphered on its own, with nothing carried over from the one before.
    EXPECT_EQ(0, std::memcmp(out, out + 16, 16));
}

TEST_P(BufferCipher, DecipheringLeavesATrailingPartialBlockUnwritten)
{
    uint8_t in[20];
    std::memset(in, 'p', sizeof in);
    uint8_t enciphered[32];
    encipher_buffer(cipher, in, 16, enciphered);
    std::memset(enciphered + 16, 0xAB, 4);

    uint8_t out[20];
    // The filler shows which bytes were written: of 20 bytes one block is deciphered, and the last
    // 4 must still be EE.
    std::memset(out, 0xEE, sizeof out);
    decipher_buffer(cipher, enciphered, 20, out);
    EXPECT_EQ(0, std::memcmp(out, in, 16));
    EXPECT_EQ(text(std::vector<uint8_t>(out + 16, out + 20)), "eeeeeeee");
}

TEST_P(BufferCipher, WorksInPlace)
{
    uint8_t data[40];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(3 * i);
    uint8_t separate[48];
    const int n = encipher_buffer(cipher, data, 40, separate);

    // The buffer must hold the rounded-up length, 48 bytes for 40 of data, since the padded result
    // is longer than the input.
    uint8_t in_place[48];
    std::memcpy(in_place, data, 40);
    ASSERT_EQ(encipher_buffer(cipher, in_place, 40, in_place), n);
    EXPECT_EQ(0, std::memcmp(in_place, separate, 48));
}

// Without this line the TEST_P bodies above would have no parameters to run with.
INSTANTIATE_TEST_SUITE_P(Implementations, BufferCipher, ::testing::ValuesIn(kImplementations));

}  // namespace
