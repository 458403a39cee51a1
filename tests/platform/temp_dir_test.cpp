#include "platform/process.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A death-test child ends with _exit, as the service does, and never cleans up its folders.
TEST(TempDirDeathTest, ChildEndsWithoutCleaningUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test_support::temp_dir made;
            test_support::write_file(made.path() + "/left", "x");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// This program, run on the death test above with a temporary folder of its own, leaves nothing there.
TEST(TempDir, NothingIsLeftBehindByAProgramAndItsChildren)
{
    char pattern[] = "/tmp/orvantel_scratch_check_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string tmp = pattern;

    std::vector<std::string> environment = {"TMPDIR=" + tmp};
    const std::string own_root = std::string(test_support::scratch_root::kVariable) + "=";
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, own_root.c_str(), own_root.size()) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0)
            environment.emplace_back(*e);
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const pid_t child = platform::spawn(
        self, {self, "--gtest_filter=TempDirDeathTest.*", "--gtest_brief=1"}, environment);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp)) left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
    std::filesystem::remove_all(tmp);
}

}  // namespace
