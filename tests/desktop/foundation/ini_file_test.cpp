/*
 * Checks how CIniFile parses INI text, looks values up and writes them back. A table of small
 * texts goes through ReadText, one lookup and Render, which pins down both what is understood and
 * how it is normalised; further tests build content with SetValue or probe typed reads, bad
 * indexes and the file on disk. Most of them need no file, since reading and rendering work on
 * strings.
 */
#include "desktop/foundation/IniFile.h"

#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The rows below fill this by position, so the order of the fields matters.
struct Fixture {
    const char* what;
    std::string text;
    std::string section, key, value;  // one lookup that must hold
    // Counts just the lines that BadLines reports. Ignored text, such as a "[" without its "]", is
    // not among them and gives 0.
    size_t badLines;
    std::string rendered;  // what writing gives back
};

class IniFixtures : public ::testing::TestWithParam<Fixture> {};

// ReadText must return true, so each row needs at least one section, be it the one without a name.
// Rendered text ends every section with a blank line, hence the double line break at the end of
// each expected result.
TEST_P(IniFixtures, ReadsKeepsAndRenders)
{
    const Fixture& f = GetParam();
    CIniFile ini;
    EXPECT_TRUE(ini.ReadText(f.text)) << f.what;
    EXPECT_EQ(ini.GetValue(f.section, f.key, "<missing>"), f.value) << f.what;
    EXPECT_EQ(ini.BadLines().size(), f.badLines) << f.what;
    EXPECT_EQ(ini.Render(), f.rendered) << f.what;
}

// In the repeated-header row, [a] finds the existing [A] because names ignore case: k goes from 1
// to 2, j is added there, and the second section is written empty. In the last row "k\r" becomes
// "k ", the same key as in the next line, so 2 replaces 1.
INSTANTIATE_TEST_SUITE_P(
    Texts, IniFixtures,
    ::testing::Values(
        Fixture{"CRLF line ends read as LF", "[A]\r\nk=v\r\n", "A", "k", "v", 0, "[A]\nk=v\n\n"},
        Fixture{"blanks around '=' stay part of key and value", "[A]\nk = v\n", "A", "k ", " v", 0,
                "[A]\nk = v\n\n"},
        Fixture{"further '=' and ';' belong to the value", "[A]\nk=a=b;c\n", "A", "k", "a=b;c", 0,
                "[A]\nk=a=b;c\n\n"},
        Fixture{"a tab line is passed over, the rest is kept", "[A]\n\tk=1\nj=2\n", "A", "j", "2", 1,
                "[A]\nj=2\n\n"},
        Fixture{"a repeated header makes a second section; its keys go to the first",
                "[A]\nk=1\n[a]\nk=2\nj=3\n", "A", "k", "2", 0, "[A]\nk=2\nj=3\n\n[a]\n\n"},
        Fixture{"keys before a header live in the section without a name", "k=1\n[A]\nj=2\n", "", "k", "1", 0,
                "[]\nk=1\n\n[A]\nj=2\n\n"},
        Fixture{"comments: header ones at the top, section ones under their header",
                "#top\n[A]\nk=1\n# note\nx ;tail\n", "A", "k", "1", 0, ";top\n\n[A]\n; note\n;tail\nk=1\n\n"},
        Fixture{"a byte-order mark at the start is skipped", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "v", 0,
                "[A]\nk=v\n\n"},
        Fixture{"UTF-8 text at the start of a line is text", "[A]\n名字=张三\n", "A", "名字", "张三", 0,
                "[A]\n名字=张三\n\n"},
        Fixture{"'[' without ']' is ignored; text around a header is dropped", "[A\nx[B]y\nk=1\n", "B", "k", "1", 0,
                "[B]\nk=1\n\n"},
        Fixture{"a key given twice keeps its place and takes the last value", "[A]\nk=1\nj=2\nK=3\n", "A", "k",
                "3", 0, "[A]\nk=3\nj=2\n\n"},
        Fixture{"a carriage return inside a line reads as the blank it is written as", "[A]\nk\r=1\nk =2\n", "A",
                "k ", "2", 0, "[A]\nk =2\n\n"}));

TEST(IniFile, NamesFoldCaseAndKeepTheirFirstForm)
{
    CIniFile ini;
    ini.SetValue("MixedCase", "Key", "1");
    EXPECT_EQ(ini.GetValue("MIXEDCASE", "key"), "1");
    EXPECT_EQ(ini.GetValue("mixedcase", "KEY"), "1");
    // Changes the existing entry instead of adding a second one, and the spelling first used is
    // what gets written.
    ini.SetValue("MIXEDCASE", "KEY", "2");
    EXPECT_EQ(ini.Render(), "[MixedCase]\nKey=2\n\n");
}

TEST(IniFile, TypedValues)
{
    CIniFile ini;
    ini.ReadText("[A]\nempty=\nf=2.5abc\nword=true\ntwo=2\n");
    EXPECT_EQ(ini.GetValueI("A", "empty", 7), 0);  // present but empty: not the default
    EXPECT_EQ(ini.GetValueI("A", "missing", 7), 7);
    EXPECT_DOUBLE_EQ(ini.GetValueF("A", "f", 0.0), 2.5);
    // Booleans are read as numbers: "true" has no leading number and gives false in spite of the
    // default true, while 2 gives true.
    EXPECT_FALSE(ini.GetValueB("A", "word", true));
    EXPECT_TRUE(ini.GetValueB("A", "two", false));
    ini.SetValueF("A", "volume", 1.0);
    ini.SetValueB("A", "flag", true);
    EXPECT_EQ(ini.GetValue("A", "volume"), "1.000000");
    EXPECT_EQ(ini.GetValue("A", "flag"), "1");
    int a = 0, b = 0;
    // The format applies to the text 2.5abc: 2 goes to a, 5 to b, and two conversions are counted.
    EXPECT_EQ(ini.GetValueScan("A", "f", "%d.%d", &a, &b), 2);
    // An empty value counts as 0 conversions, not as the negative EOF that sscanf returns for
    // empty input.
    EXPECT_EQ(ini.GetValueScan("A", "empty", "%d", &a), 0);
}

// A false result means that no section was found, not that the object was left empty.
TEST(IniFile, WithoutSectionsReadsFalseButKeepsHeaderComments)
{
    CIniFile ini;
    EXPECT_FALSE(ini.ReadText(";only a comment\nno special characters\n"));
    EXPECT_EQ(ini.HeaderCommentAt(0), "only a comment");
}

TEST(IniFile, LineBreaksInValuesCannotMakeLines)
{
    CIniFile ini;
    // Written out as it is, this value would be read back as three lines, with a section header
    // among them.
    ini.SetValue("A", "k", "v\n[Injected]\nx=1");
    CIniFile back;
    back.ReadText(ini.Render());
    EXPECT_EQ(back.FindSection("Injected"), -1);
}

TEST(IniFile, IndexOperationsOutOfRangeGiveDefaults)
{
    CIniFile ini;
    ini.SetValue("A", "k", "v");
    EXPECT_EQ(ini.SectionName(5), "");
    EXPECT_EQ(ini.KeyName(0, 3), "");
    EXPECT_EQ(ini.GetValueAt(-1, 0, "d"), "d");
    EXPECT_EQ(ini.FindKeyInSection(9, "k"), -1);
    EXPECT_FALSE(ini.DeleteValue("A", "missing"));
    // A comment does not create its section: B is refused, and the final count of 0 confirms that
    // it was not added.
    EXPECT_FALSE(ini.AddSectionComment("B", "x"));
    EXPECT_TRUE(ini.DeleteValue("A", "k"));
    // Matches the section named A, since deleting ignores case too.
    EXPECT_TRUE(ini.DeleteSection("a"));
    EXPECT_EQ(ini.SectionCount(), 0);
}

TEST(IniFile, WriteFileReplacesTheFileReadableByItsOwnerOnly)
{
    test_support::temp_dir dir;
    const std::string path = dir.path() + "/x.ini";
    CIniFile ini(path);
    ini.SetValue("A", "k", "v");
    ASSERT_TRUE(ini.WriteFile());
    EXPECT_EQ(test_support::read_file(path), "[A]\nk=v\n\n");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The folder "none" does not exist, so ReadFile has nothing to open and must return false.
    CIniFile missing(dir.path() + "/none/x.ini");
    EXPECT_FALSE(missing.ReadFile());
}

}  // namespace
