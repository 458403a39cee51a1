/*
 * Checks how the folder helpers choose paths from the environment and how they make folders on
 * disk. The path tests set or clear variables through scoped_env guards, so which guards are alive
 * at a call decides the expected answer. The creation tests work in temporary folders and look at
 * permission bits and at the error for a parent closed to the user, which takes a child process
 * running as someone else.
 */
#include "platform/folders.h"

#include "platform/test_support.h"
#include "support/users.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using test_support::scoped_env;

TEST(Folders, CommonDocumentsFollowTheEnvironmentInOrder)
{
    // Kept in a named string because the table below stores only a pointer to its characters.
    const std::string from_passwd = std::string(::getpwuid(::getuid())->pw_dir) + "/Documents";
    // Each row drops the variable that decided the row before, down to the password database when
    // HOME is missing too. The first row also shows the trailing slash being cut.
    const struct {
        const char* common;
        const char* xdg;
        const char* home;
        const char* documents;
    } cases[] = {{"/srv/docs/", "/x", "/home/a", "/srv/docs"},
                 {nullptr, "/x/Docs", "/home/a", "/x/Docs"},
                 {nullptr, nullptr, "/home/a", "/home/a/Documents"},
                 {nullptr, nullptr, nullptr, from_passwd.c_str()}};  // never "/Orvantel" at the root
    for (const auto& c : cases) {
        scoped_env common("ORVANTEL_COMMON_DOCUMENTS", c.common);
        scoped_env xdg("XDG_DOCUMENTS_DIR", c.xdg);
        scoped_env home("HOME", c.home);
        EXPECT_EQ(platform::common_documents_dir(), c.documents);
        EXPECT_EQ(platform::data_dir(), std::string(c.documents) + "/Orvantel");
    }
}

TEST(Folders, RuntimeDirFallsBackToAFolderOfOurOwnInTmp)
{
    {
        scoped_env runtime("XDG_RUNTIME_DIR", "/run/user/7");
        EXPECT_EQ(platform::runtime_dir(), "/run/user/7");
    }
    scoped_env runtime("XDG_RUNTIME_DIR", nullptr);
    // For effective user 1000 and TMPDIR "/var/tmp/" the expected path is
    // "/var/tmp/orvantel-1000".
    const std::string own = "/orvantel-" + std::to_string(::geteuid());
    {
        scoped_env temp("TMPDIR", "/var/tmp/");
        EXPECT_EQ(platform::runtime_dir(), "/var/tmp" + own);
    }
    scoped_env temp("TMPDIR", nullptr);
    EXPECT_EQ(platform::runtime_dir(), "/tmp" + own);
}

TEST(Folders, ProgramDirIsTheFolderOfThisTestProgram)
{
    const std::string dir = platform::program_dir();
    ASSERT_FALSE(dir.empty());
    // Ties the test to the program's file name: it must be built as platform_tests.
    EXPECT_EQ(::access((dir + "/platform_tests").c_str(), X_OK), 0);
}

TEST(Folders, CreateDirectoriesMakesEveryMissingLevelPrivate)
{
    test_support::temp_dir root;
    const std::string deep = root.path() + "/Orvantel/log/2024-03-05";
    ASSERT_TRUE(platform::create_directories(deep, platform::kPrivateDirMode));
    EXPECT_TRUE(platform::create_directories(deep, platform::kPrivateDirMode));  // already there
    struct stat st;
    ASSERT_EQ(::stat((root.path() + "/Orvantel").c_str(), &st), 0);
    // The topmost new level is checked, not the deepest, to show that the parents get the private
    // mode as well.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    test_support::write_file(root.path() + "/file", "x");
    EXPECT_FALSE(platform::create_directories(root.path() + "/file/below", platform::kPrivateDirMode));
}

// Why a folder cannot be used is the first failure met: a parent this user may not write, not the
// missing folder that follows from it. Run as a user who cannot write the parent (root writes anything).
TEST(Folders, WritableFolderSaysWhyItCannotBeMade)
{
    const test_users::shared_folder root;  // every user may reach it
    // An empty path would turn the folder below into "/closed" at the root.
    ASSERT_FALSE(root.path().empty());
    const std::string closed = root.path() + "/closed";
    ASSERT_EQ(::mkdir(closed.c_str(), 0555), 0);
    // The umask can take bits from mkdir's mode: 077 would leave 0500, and the other user could
    // not even enter the folder. Setting the mode again leaves writing as the only thing refused.
    ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
    const uid_t who = test_users::other_user();
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {closed + "/Orvantel", EACCES},
        {closed + "/Orvantel/log", EACCES},
        {closed, EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(test_users::finish(test_users::start_as(who, [&] { return platform::writable_folder(c.path); })), c.error);
    }
}
