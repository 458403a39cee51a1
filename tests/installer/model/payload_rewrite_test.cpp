// The payload's bytes are read once: another process that rewrites "data.idt" while the wizard waits
// (after the signature was checked) changes nothing the install puts on the machine.

#include "install_fixture.h"

#include <spawn.h>
#include <sys/wait.h>

using namespace installer_test;

extern char** environ;

namespace {

// Runs a program to its end, as another process of the user would.
int RunProgram(std::vector<std::string> command)
{
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PayloadRewrite, TheInstallPutsInTheBytesWhoseSignatureWasChecked)
{
    LoadTexts();
    const struct {
        const char* what;
        const char* program;  // takes the other archive and data.idt
    } rewrites[] = {
        {"written over in place", "/bin/cp"},
        {"replaced by another file", "/bin/mv"},
    };
    for (const auto& rewrite : rewrites) {
        SCOPED_TRACE(rewrite.what);
        TempDir dir;
        TestKey key;
        InstallRun run(dir, key, Payload("1.V1.0.0"), "setup");
        // Same names, other bytes: what an unsigned archive would bring in.
        std::vector<ZipEntry> other = Payload("1.V1.0.0");
        for (ZipEntry& entry : other)
            if (entry.name != "install.xml") entry.data = "not signed";
        MakeZip(dir / "other.idt", other);
        ASSERT_EQ(RunProgram({rewrite.program, dir / "other.idt", dir / "setup/data.idt"}), 0);

        ASSERT_TRUE(run.Install());
        EXPECT_EQ(ReadAll(dir / "root/opt/Orvantel/a.txt"), "a 1.V1.0.0");
        EXPECT_EQ(ReadAll(dir / "root/opt/Orvantel/bin/x/run"), "#!/bin/sh\necho 1.V1.0.0\n");
    }
}

}  // namespace
