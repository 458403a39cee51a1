// Every handle the installer and the uninstaller hold is closed in a program they or any of their
// threads start: a file kept open for writing by such a program could not be run ("text file busy")
// for as long as that program lives.

#include "process_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <unistd.h>

using namespace installer_test;

namespace {

// What the process holds, beyond its standard three, that a program it started would inherit.
std::vector<std::string> Inheritable(const std::string& process)
{
    std::vector<std::string> held;
    for (const auto& entry : fs::directory_iterator(process + "/fdinfo")) {
        const std::string fd = entry.path().filename().string();
        if (std::stoi(fd) <= 2) continue;
        const std::string info = ReadAll(entry.path().string());
        const size_t at = info.find("flags:");
        if (at == std::string::npos) continue;  // closed since the folder was read
        const unsigned long flags = std::strtoul(info.c_str() + at + 6, nullptr, 8);
        if (flags & O_CLOEXEC) continue;
        std::error_code error;
        held.push_back(fs::read_symlink(process + "/fd/" + fd, error).string() + ((flags & O_ACCMODE) ? " (to write)" : ""));
    }
    std::sort(held.begin(), held.end());
    return held;
}

// What the stopped program opened itself that a program it started would inherit: not what it was
// handed by this test (whatever started the test may leave handles open).
std::vector<std::string> Inherited(pid_t pid)
{
    const std::vector<std::string> handedDown = Inheritable("/proc/self");
    std::vector<std::string> held = Inheritable("/proc/" + std::to_string(pid));
    std::vector<std::string> own;
    std::set_difference(held.begin(), held.end(), handedDown.begin(), handedDown.end(), std::back_inserter(own));
    return own;
}

// Runs the program to its end, looking at its handles at each change it makes.
void ExpectNoneInheritedAtAnyChange(Runner& runner)
{
    int changes = 0;
    for (std::string change; !(change = runner.Next()).empty(); runner.Go(), ++changes)
        EXPECT_EQ(Inherited(runner.Pid()), std::vector<std::string>{}) << "after " << change;
    EXPECT_GT(changes, 0);
}

class InheritedHandles : public ::testing::Test {
protected:
    void SetUp() override { LoadTexts(); }
    TestKey key;
};

TEST_F(InheritedHandles, NoneWhileInstallingOrUninstalling)
{
    TempDir dir;
    {
        const auto installer = StartInstaller(MakeSetup(dir, key, Payload("1.V1.0.0"), "setup1"), dir, key, true);
        ExpectNoneInheritedAtAnyChange(*installer);
    }
    ASSERT_TRUE(fs::exists(dir / kJournal));
    const auto uninstaller = StartUninstaller(dir, true);
    ExpectNoneInheritedAtAnyChange(*uninstaller);
    EXPECT_FALSE(fs::exists(dir / kJournal));
}

}  // namespace
