// The demo's desktop part, played by stand-in desktops that drive the control shell against the
// demo's simulator: the verdict tells whether the desktop's agent got its call, also when the
// platform's log runs long after it; with --update the demo follows the desktop the updater starts
// again, the simulator still serving it, and ends when that one ends.

#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr auto kDemoEnd = 180s;  // the shell's demo, then the desktop's part

// The desktop's login as the demo's Config.ini names it, through the control shell: PAUSE seconds
// after the login the shell asks who is talking ASKS times (two lines each in the platform's log),
// then quits; what it printed goes to OUT.
std::string shell_session(int pause, int asks, const std::string& out)
{
    return "server=$(sed -n 's/^UserDefinedLoginServerIP=//p' \"$ORVANTEL_COMMON_DOCUMENTS/Orvantel/Config.ini\")\n"
           "{ echo \"login demo 1001 1234 $server\"; sleep " + std::to_string(pause) +
           "; i=0; while [ $i -lt " + std::to_string(asks) + " ]; do echo talking; i=$((i + 1)); done; sleep 2; echo quit; } | "
           "'" CORVANE_PROGRAM "' '" QUORVEX_PROGRAM "' >'" + out + "' 2>&1\n";
}

// A build folder of the demo's programs with a stand-in desktop of the given script.
fs::path stand_in_build(const fs::path& root, const std::string& desktop_script)
{
    const fs::path build = root / "build";
    const std::pair<const char*, const char*> programs[] = {
        {"tools/platform_sim/program/platform_sim", PLATFORM_SIM_PROGRAM},
        {"standins/corvane/shell/corvane", CORVANE_PROGRAM},
        {"service/Quorvex", QUORVEX_PROGRAM},
        {"tools/tone_meter/tone_meter", TONE_METER_PROGRAM}};
    for (const auto& [path, program] : programs) {
        fs::create_directories((build / path).parent_path());
        fs::create_symlink(program, build / path);
    }
    const fs::path desktop = build / "service" / "Tambra_Client";
    std::ofstream(desktop) << "#!/bin/sh\n" << desktop_script;
    ::chmod(desktop.c_str(), 0700);
    return build;
}

struct demo_with_stand_in {
    e2e::sandbox box;
    fs::path folder;
    std::unique_ptr<e2e::program_run> demo;

    demo_with_stand_in(const std::string& name, const std::string& desktop_script, bool update, int block)
        : box(name), folder(box.root() / "demo")
    {
        const fs::path build = stand_in_build(box.root(), desktop_script);
        std::vector<std::string> command = {std::string(ORVANTEL_SOURCE_DIR) + "/scripts/demo", "--build", build.string(),
                                            "--folder", folder.string()};
        if (update) command.push_back("--update");
        std::vector<std::string> env = box.env();
        env.push_back("DISPLAY=:stand-in");  // the stand-in needs none; the demo opens its desktop only with one
        for (int attempt = 0; attempt < 20 && !demo; ++attempt) {
            command.resize(update ? 6 : 5);
            command.insert(command.end(), {"--address-prefix", e2e::loopback_block(block + attempt * 3)});
            demo = std::make_unique<e2e::program_run>(env, command, true);
            if (!demo->shows("service found, access code handed over", 10s)) demo.reset();
        }
    }
    size_t platform_log_size() { return fs::file_size(folder / "platform.txt"); }
};

}  // namespace

TEST(DemoDesktopVerdict, TellsWhetherTheDesktopsAgentGotItsCall)
{
    const std::string out = (fs::temp_directory_path() / ("orvantel_demo_verdict_" + std::to_string(::getpid()))).string();
    // Ready after its login: the platform delivers the call, then the log grows well past a pipe's buffer.
    demo_with_stand_in ready("demo_verdict_ready", shell_session(6, 1500, out + "_ready.txt"), false, 0);
    // Never logged in.
    demo_with_stand_in absent("demo_verdict_absent", "exit 0\n", false, 1);
    ASSERT_TRUE(ready.demo && absent.demo) << "no free loopback block";

    EXPECT_EQ(ready.demo->ended(kDemoEnd), 0) << ready.demo->output();
    EXPECT_GT(ready.platform_log_size(), 100000u) << "the log after the call runs well past a pipe's buffer";
    EXPECT_NE(ready.demo->output().find("the platform delivered the desktop's agent its call"), std::string::npos)
        << ready.demo->output();
    EXPECT_EQ(absent.demo->ended(kDemoEnd), 0) << absent.demo->output();
    EXPECT_NE(absent.demo->output().find("the platform delivered the desktop no call"), std::string::npos)
        << absent.demo->output();
    fs::remove(out + "_ready.txt");
}

TEST(DemoDesktopVerdict, UpdateFollowsTheRestartedDesktop)
{
    const std::string out = (fs::temp_directory_path() / ("orvantel_demo_restarted_" + std::to_string(::getpid()) + ".txt")).string();
    // The first desktop hands over to its "updater", which starts the next desktop 2 s after it ended;
    // that one holds the desktop's lock as a desktop does and logs the agent in.
    const std::string script =
        "log=\"$ORVANTEL_COMMON_DOCUMENTS/Orvantel/log/day\"\n"
        "mkdir -p \"$log\"\n"
        "echo 'RunUpdateWizard: the updater takes over; the desktop ends' >>\"$log/Orvantel_GUI.log\"\n"
        "cat >\"$log/restarted.sh\" <<'EOF'\n" + shell_session(3, 0, out) + "EOF\n"
        "(sleep 2; exec flock \"$ORVANTEL_COMMON_DOCUMENTS/Orvantel/Kalvora.lock\" sh \"$log/restarted.sh\") </dev/null >/dev/null 2>&1 &\n";
    demo_with_stand_in update("demo_update_restart", script, true, 2);
    ASSERT_TRUE(update.demo) << "no free loopback block";
    EXPECT_EQ(update.demo->ended(kDemoEnd), 0) << update.demo->output();
    EXPECT_NE(update.demo->output().find("the desktop runs again"), std::string::npos) << update.demo->output();
    std::ifstream restarted(out);
    const std::string shell((std::istreambuf_iterator<char>(restarted)), std::istreambuf_iterator<char>());
    EXPECT_NE(shell.find("eventidOnAgentLoginSucc"), std::string::npos) << "the restarted desktop logs in:\n" << shell;
    fs::remove(out);
}
