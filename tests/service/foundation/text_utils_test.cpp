/*
 * Exercises small helpers that share no state: Base64, code page conversion, command line
 * splitting, time texts and service folders. The folder test sets the common documents variable
 * for its own scope, since the data paths are derived from it.
 */
#include "service/foundation/base64.h"
#include "service/foundation/code_page.h"
#include "service/foundation/command_line.h"
#include "service/foundation/folders.h"
#include "service/foundation/time_texts.h"

#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

using namespace quorvex;

TEST(Base64, PaddingAndNulTerminatedSource)
{
    // A length of 0 means that the source ends at its NUL, so "Many" is encoded whole; an explicit
    // length lets a NUL byte be data. The result excludes the terminator.
    const struct {
        const char* bytes;
        int length;
        const char* encoded;
    } cases[] = {{"M", 1, "TQ=="}, {"Ma", 2, "TWE="}, {"Man", 3, "TWFu"}, {"Many", 0, "TWFueQ=="}, {"", 0, ""},
                 {"\0\xff", 2, "AP8="}};
    for (const auto& c : cases) {
        char out[16];
        EXPECT_EQ(base64_encode(out, c.bytes, c.length), static_cast<int>(std::strlen(c.encoded)));
        EXPECT_STREQ(out, c.encoded);
    }
}

TEST(CodePage, ValidUtf8IsKeptUpToTheFirstNul)
{
    const std::string chinese = "\xe5\xbc\xa0\xe4\xb8\x89 agent";
    EXPECT_EQ(utf8_to_ansi(chinese), chinese);
    EXPECT_EQ(ansi_to_utf8(chinese), chinese);
    EXPECT_EQ(utf8_to_ansi(std::string("ab\0cd", 5)), "ab");
    // Each invalid byte becomes its own '?': three before the 'z', and two for the character cut
    // off at the end.
    EXPECT_EQ(ansi_to_utf8("a\xff\xc0\xafz\xe5\xbc"), "a???z??");
    EXPECT_EQ(utf8_to_ansi("\xed\xa0\x80"), "???") << "a surrogate is not valid UTF-8";
}

TEST(CommandLine, BlanksSeparateQuotesGroup)
{
    using args = std::vector<std::string>;
    // Quotes join text to what touches them and are dropped, but an empty pair still yields an
    // argument.
    const struct {
        const char* line;
        args expected;
    } cases[] = {
        {"12345", {"12345"}},
        {"\"two words\"", {"two words"}},
        {"  a\t b\r\n c  ", {"a", "b", "c"}},
        {"pre\"quoted part\"post next", {"prequoted partpost", "next"}},
        {"\"\" x", {"", "x"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(command_line_to_argv(c.line), c.expected) << c.line;
}

TEST(TimeTexts, LocalTimeFormats)
{
    // Only the shape is compared, because the clock moves on between calls.
    EXPECT_TRUE(std::regex_match(now_datetime_string(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")));
    EXPECT_TRUE(std::regex_match(now_date_string(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    EXPECT_TRUE(std::regex_match(now_time_hhmmss(), std::regex("[0-9]{6}")));
}

TEST(ServiceFolders, AllBelowTheDataFolder)
{
    test_support::scoped_env documents("ORVANTEL_COMMON_DOCUMENTS", "/srv/shared");
    EXPECT_EQ(get_data_dir(), "/srv/shared/Orvantel");
    EXPECT_EQ(get_data_folder(), "/srv/shared/Orvantel");
    EXPECT_EQ(get_config_dir(), "/srv/shared/Orvantel");
    EXPECT_EQ(get_log_dir(), "/srv/shared/Orvantel/log");
    EXPECT_EQ(get_record_files_dir(), "/srv/shared/Orvantel/RecordFiles");
    EXPECT_FALSE(get_program_dir().empty());
    EXPECT_EQ(get_program_folder(), get_program_dir());
}
