/*
 * Checks how the scrambler key is chosen from a key file and which bytes scrambling yields under
 * the built-in key. The second test points the common documents folder at an empty temporary
 * folder, so that the key is known before fixed vectors are compared. A separate inverse written
 * here then turns the output back into text, which shows that no byte value is lost.
 */
#include "service/foundation/scrambler.h"

#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorvex;

namespace {

const std::string kDefaultKey = "q7m#x2v!k9p$w4z%c8n&r1t*y5b(h3j)f6d+g0s-l=e?u";
const std::string kOtherKey = "abcdefghijklmnopqrstuvwxyz0123456789!#$%&*+-=";

// Undoes scrambling by subtracting the position within the 45-byte key, modulo 256, and then
// XORing with the key byte. For "abc" the second byte is 0x56; less 1 it is 0x55, and XOR with '7'
// (0x37) gives 'b'.
std::string unscramble(const std::string& key, const std::string& bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i)
        text += static_cast<char>(static_cast<unsigned char>(bytes[i] - i % 45) ^ static_cast<unsigned char>(key[i % 45]));
    return text;
}

}  // namespace

TEST(ScramblerKey, FileOnlyItsOwnerMayReadOrTheDefault)
{
    test_support::temp_dir dir;
    const std::string path = dir.path() + "/scrambler.key";
    const struct {
        const char* about;
        const char* content;  // null: no file
        mode_t mode;
        std::string expected;
    } cases[] = {
        {"no file", nullptr, 0, kDefaultKey},
        {"private file", "abcdefghijklmnopqrstuvwxyz0123456789!#$%&*+-=\n", 0600, kOtherKey},
        {"readable by the group", "abcdefghijklmnopqrstuvwxyz0123456789!#$%&*+-=\n", 0640, kDefaultKey},
        {"readable by all", "abcdefghijklmnopqrstuvwxyz0123456789!#$%&*+-=", 0644, kDefaultKey},
        {"too short", "short\n", 0600, kDefaultKey},
        {"a blank inside", "abcdefghijklmnopqrstuvwxyz 123456789!#$%&*+-=", 0600, kDefaultKey},
    };
    for (const auto& c : cases) {
        ::unlink(path.c_str());
        if (c.content) {
            test_support::write_file(path, c.content);
            ::chmod(path.c_str(), c.mode);
        }
        EXPECT_EQ(load_scrambler_key(path), c.expected) << c.about;
    }
}

TEST(Scrambler, BuiltInKeyVectorsAndRoundTrip)
{
    test_support::temp_dir documents;  // no key file there: the built-in key
    test_support::scoped_env env("ORVANTEL_COMMON_DOCUMENTS", documents.path().c_str());
    ASSERT_EQ(scrambler_key(), kDefaultKey);

    EXPECT_EQ(scramble_and_base64("abc"), "EFYQ");
    EXPECT_EQ(scramble_and_base64(std::string(47, 'x')),
              "CVAXXgRPFGAbShJnG1kQbCtRKHEeXiJpGWY0ayxoMHA+bz52Q20xfDxuR3I5CVA=");  // byte 45 starts the key again
    EXPECT_EQ(scramble_and_base64(""), "");

    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // The spare 'z' must be overwritten by the terminating NUL, which the returned 256 does not
    // count.
    std::string out(all.size() + 1, 'z');
    EXPECT_EQ(scramble_bytes(all.data(), static_cast<int>(all.size()), &out[0]), 256);
    EXPECT_EQ(out.back(), '\0');
    out.pop_back();
    EXPECT_EQ(unscramble(kDefaultKey, out), all);
}
