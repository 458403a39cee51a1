// Every handle the installer and the uninstaller hold is closed in a program they or any of their
// threads start: a file kept open for writing by such a program could not be run ("text file busy")
// for as long as that program lives.

#include "process_fixture.h"

#include "support/inherited_handles.h"

using namespace installer_test;

namespace {

// Runs the program to its end, looking at its handles at each change it makes.
void ExpectNoneInheritedAtAnyChange(Runner& runner)
{
    int changes = 0;
    for (std::string change; !(change = runner.Next()).empty(); runner.Go(), ++changes)
        EXPECT_EQ(inherited_handles::opened_by(runner.Pid()), std::vector<std::string>{}) << "after " << change;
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
