// "Installer --system" run by a user starts itself again through pkexec, which begins in root's folder
// with root's PATH: it must hand pkexec the running program's absolute path, whatever the user typed.

#include "installer/model/installer_fixture.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace installer_test;

namespace {

constexpr uid_t kNobody = 65534;

TEST(SystemOption, PkexecIsGivenTheAbsolutePathOfTheRunningProgram)
{
    TempDir dir;
    const std::string bin = dir / "bin";
    const std::string programs = dir / "programs";
    const std::string record = dir / "out/pkexec-arguments";
    // A pkexec that notes what it was asked to run.
    WriteAll(bin + "/pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\n");
    fs::create_directories(dir / "out");
    // The program runs as another user: a copy of it, in a folder that user may enter wherever the
    // build lies (a checkout in a private folder would refuse it).
    fs::create_directories(programs);
    const std::string program = programs + "/Installer";
    fs::copy_file(INSTALLER_PROGRAM, program);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(bin.c_str(), 0755);
    ::chmod((bin + "/pkexec").c_str(), 0755);
    ::chmod(programs.c_str(), 0755);
    ::chmod(program.c_str(), 0755);
    ::chmod((dir / "out").c_str(), 0777);

    // Started as a shell starts a program found on PATH: argv[0] is the bare name, from another folder.
    const std::string path = "PATH=" + bin + ":" + programs + ":/usr/bin:/bin";
    char* envp[] = {const_cast<char*>(path.c_str()), const_cast<char*>("DISPLAY=:0"), nullptr};
    char* argv[] = {const_cast<char*>("Installer"), const_cast<char*>("--system"), nullptr};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // pkexec is asked for only when the user is not root already.
        const bool drop = ::geteuid() == 0;
        if (::chdir(bin.c_str()) != 0 ||
            (drop && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)))
            ::_exit(120);
        ::execve(program.c_str(), argv, envp);
        ::_exit(121);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(record), "/usr/bin/env\nDISPLAY=:0\n" + fs::canonical(program).string() + "\n--system\n");
}

}  // namespace
