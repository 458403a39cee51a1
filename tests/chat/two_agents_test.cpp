// Two agents chat through the library and the IM relay: each a host process that loads
// libParlone.so, signs in through the simulated sign-in server, and sends texts, faces and
// pictures; the session ends with no thread of the library and no descriptor left.

#include "chat_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

// Drives separate host processes through pipes, one text command at a time, and checks the answers
// they print. Host spawns the program with an environment of its own, Run sends a line and waits
// for the matching answer, and Finish closes the input and collects the exit code. One test lets
// two hosts talk through a shared relay; the others take a single host through the calls before,
// during and after the library runs. Servers and environment variables must be set up before a
// Host is made, since it copies the variables then.
extern char** environ;

namespace {

// A parlone_host process fed one command at a time.
class Host {
public:
    // mode: "--qt" (the host's QApplication), "--core" (one without widgets) or "" (none).
    Host(const std::string& name, const std::string& language, std::string mode = "--qt")
    {
        const std::string documents = parlone_test::TempFolder("agent_" + name);
        // The folder also serves as XDG_RUNTIME_DIR, which has to be open to its owner alone.
        std::filesystem::permissions(documents, std::filesystem::perms::owner_all);
        std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen", "ORVANTEL_COMMON_DOCUMENTS=" + documents,
                                             "XDG_RUNTIME_DIR=" + documents, "ORVANTEL_CHAT_LANGUAGE=" + language};
        // The child inherits nothing else from this process; a variable that is not set here is
        // left out.
        for (const char* name : {"ORVANTEL_CHAT_SIGNIN_BASE", "ORVANTEL_TIM_SERVER", "PATH", "HOME"}) {
            if (const char* value = getenv(name))
                environment.push_back(std::string(name) + "=" + value);
        }
        // These pointers go into the strings of `environment`, so that vector must be complete
        // before this loop and unchanged until the spawn.
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        int in[2];
        int out[2];
        // Close-on-exec: the next agent must not hold this one's input open.
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 clears close-on-exec on the copies, so descriptors 0 and 1 survive in the child
        // while the originals close.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char program[] = PARLONE_HOST;
        // With an empty mode the list ends right after the program name, so the host gets no
        // argument.
        char* argv[] = {program, mode.empty() ? nullptr : mode.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, program, &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copies. If this process kept the write end of the output, a read
        // would never see the end of the stream after the host exits.
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }

    ~Host()
    {
        if (input_ >= 0)
            close(input_);
        // Reached with a live pid only when Finish was not called, as after a failed ASSERT. The
        // host is killed, then waited for so that no zombie stays.
        if (pid_ > 0 && !Exited()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(output_);
    }

    // The command's result, or "(no answer)" after a time-out.
    std::string Run(const std::string& command)
    {
        const std::string line = command + "\n";
        if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "(no answer)";
        const std::string prefix = command + " -> ";
        // One limit for the whole command, however many lines come in between.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // buffer_ outlives the call, so a line that arrived in parts, or behind another, is
            // completed by later reads.
            const size_t end = buffer_.find('\n');
            if (end == std::string::npos) {
                pollfd watched{output_, POLLIN, 0};
                // The short poll brings the loop back to the deadline check when the host is
                // silent.
                if (poll(&watched, 1, 200) > 0) {
                    char chunk[4096];
                    const ssize_t n = read(output_, chunk, sizeof chunk);
                    // Zero means the host closed its output, so waiting longer is pointless.
                    if (n <= 0)
                        break;
                    buffer_.append(chunk, static_cast<size_t>(n));
                }
                continue;
            }
            const std::string got = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            // "init -> 0" answers "init" with "0". Lines without the prefix, such as a late answer
            // to an earlier command, are dropped.
            if (got.rfind(prefix, 0) == 0)
                return got.substr(prefix.size());
        }
        return "(no answer)";
    }

    // Closing the input tells the host to leave. The wait has no time limit, and a host ended by a
    // signal gives -1. Clearing pid_ keeps the destructor from waiting a second time.
    int Finish()
    {
        close(input_);
        input_ = -1;
        int status = -1;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Does not block, and reaps the host when it has ended, so only the first call after the exit
    // can answer true.
    bool Exited() { return waitpid(pid_, nullptr, WNOHANG) == pid_; }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
};

// Polls the relay for up to 50 rounds, pausing with a wait command to each host instead of a sleep
// here.
bool WaitOnline(platform_sim::chat_services& services, Host& a, Host& b)
{
    for (int i = 0; i < 50; ++i) {
        if (services.relay().online("M_1001") && services.relay().online("M_1002"))
            return true;
        a.Run("wait 50");
        b.Run("wait 50");
    }
    return false;
}

TEST(TwoAgents, ChatWithTextsFacesAndPicturesThroughTheLibrary)
{
    auto services = parlone_test::StartChatServices();
    for (int i = 0; i < 3; ++i) {  // kept for agent 1001 while it is away: its history
        Json::Value elements(Json::arrayValue);
        Json::Value text(Json::objectValue);
        text["type"] = 1;
        text["text"] = "older " + std::to_string(i);
        elements.append(text);
        services->relay().inject("M_1002", "M_1001", elements);
    }
    const std::string picture = parlone_test::TempFolder("e2e_picture") + "/photo.png";
    // The temporary stream closes the file at the end of the statement, before a host opens it.
    std::ofstream(picture, std::ios::binary) << parlone_test::PngBytes(40, 30, QColor(200, 120, 0));

    Host a("a", "zh");
    Host b("b", "en");
    // Taken before init, as the baseline for the comparison after free.
    const std::string threads = a.Run("threads");
    const std::string fds = a.Run("fds");
    ASSERT_EQ(a.Run("init"), "0");
    ASSERT_EQ(b.Run("init"), "0");
    a.Run("wait 300");
    b.Run("wait 300");
    EXPECT_EQ(a.Run("login 1001"), "0");
    EXPECT_EQ(b.Run("login 1002"), "0");
    ASSERT_TRUE(WaitOnline(*services, a, b));

    EXPECT_EQ(a.Run("object 1002|VIP"), "0");
    EXPECT_EQ(b.Run("object 1001|Colleague"), "0");
    a.Run("wait 300");
    b.Run("wait 300");
    EXPECT_EQ(a.Run("title"), "与1002对话 (shown)");
    EXPECT_EQ(b.Run("title"), "Talking with 1001 (shown)");

    // Agent 1001 sends a text with a slash and a face, and a picture.
    EXPECT_EQ(a.Run("type hello/world "), "0");
    EXPECT_EQ(a.Run("face 26"), "0");
    EXPECT_EQ(a.Run("picture " + picture), "0");
    EXPECT_EQ(a.Run("send"), "0");
    a.Run("wait 800");
    const std::string sent = a.Run("pane");
    // The pane shows a face and a picture alike as [img]; the slash in the text starts no code.
    EXPECT_NE(sent.find("hello/world [img][img]"), std::string::npos) << sent;

    b.Run("wait 1500");
    const std::string received = b.Run("pane");
    EXPECT_NE(received.find("hello/world [img]"), std::string::npos) << received;
    // The first and last [img] differ only if there are at least two. With none, both searches
    // give npos and the check fails.
    EXPECT_NE(received.rfind("[img]"), received.find("[img]")) << "the picture arrives as a second message: " << received;
    const std::string rows = b.Run("rows");
    // The count is 2 because the text with its face is one message and the picture another.
    EXPECT_NE(rows.find("2 Colleague hello/world"), std::string::npos) << "a row with the unread count: " << rows;

    // Agent 1002 answers with a text and a face.
    EXPECT_EQ(b.Run("type thanks "), "0");
    EXPECT_EQ(b.Run("face 4"), "0");
    EXPECT_EQ(b.Run("send"), "0");
    b.Run("wait 500");
    a.Run("wait 1000");
    const std::string answer = a.Run("pane");
    EXPECT_NE(answer.find("thanks [img]"), std::string::npos) << answer;

    // Earlier messages come in at the top, the oldest first.
    EXPECT_EQ(a.Run("history"), "0");
    a.Run("wait 1000");
    const std::string history = a.Run("pane");
    // A missing text gives npos, the largest value, and so fails on the left of a comparison. With
    // the next line this proves that both older texts are there.
    EXPECT_LT(history.find("older 0"), history.find("older 2")) << history;
    EXPECT_LT(history.find("older 2"), history.find("hello/world")) << history;

    EXPECT_EQ(a.Run("show 500 700 1 0"), "0");
    a.Run("wait 300");
    const std::string placed = a.Run("rows");
    // The x of 500 comes back as 300, while the y of 700 is kept.
    EXPECT_NE(placed.find("@300,700 shown"), std::string::npos) << placed;

    const std::string screenshots = std::string(CHAT_SCREENSHOTS) + "/two_agents";
    a.Run("grab " + screenshots + " agent1001_zh");
    b.Run("grab " + screenshots + " agent1002_en");

    EXPECT_EQ(a.Run("end M_1002"), "0");
    a.Run("wait 300");
    EXPECT_EQ(a.Run("title"), "与1002对话 (hidden)");

    EXPECT_EQ(a.Run("free"), "0");
    EXPECT_EQ(b.Run("free"), "0");
    EXPECT_EQ(a.Run("threads"), threads);
    EXPECT_EQ(a.Run("fds"), fds);
    // The library runs once per process: a second free and a new init both answer 1.
    EXPECT_EQ(a.Run("free"), "1");
    EXPECT_EQ(a.Run("init"), "1");
    // The relay notices the closed connection in its own time, so this allows about a second.
    for (int i = 0; i < 50 && services->relay().online("M_1001"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(services->relay().online("M_1001"));
    EXPECT_EQ(a.Finish(), 0);
    EXPECT_EQ(b.Finish(), 0);
}

TEST(ExportCodes, BeforeAndAfterStartAndEnd)
{
    // Set before the Host is made, which copies it into the child's environment.
    setenv("ORVANTEL_CHAT_SIGNIN_BASE", "http://127.0.0.1:1", 1);  // no sign-in server answers
    Host host("codes", "en", "");  // the library owns the only QApplication
    // Before init most calls answer 1, but object and end already answer 0.
    EXPECT_EQ(host.Run("show 1 1 1 1"), "1");
    EXPECT_EQ(host.Run("hide"), "1");
    EXPECT_EQ(host.Run("login 1001"), "1");
    EXPECT_EQ(host.Run("object 1002|VIP"), "0");
    EXPECT_EQ(host.Run("end x"), "0");
    EXPECT_EQ(host.Run("isshow"), "false");
    EXPECT_EQ(host.Run("free"), "1");
    const std::string threads = host.Run("threads");
    EXPECT_EQ(host.Run("init"), "0");
    EXPECT_EQ(host.Run("show 0 0 0 0"), "0");
    // Until the library's own UI thread has started, SetChatObject answers 0 and asks nobody.
    std::string object = host.Run("object 1002|VIP");
    for (int i = 0; i < 50 && object == "0"; ++i) {
        host.Run("wait 100");
        object = host.Run("object 1002|VIP");
    }
    // With the UI thread running, the call now gets a real answer: 1, as nobody is signed in.
    EXPECT_EQ(object, "1");
    EXPECT_EQ(host.Run("hide"), "0");
    // The 0 says only that the request was taken; no server is there to complete the sign-in.
    EXPECT_EQ(host.Run("login 1001"), "0");
    EXPECT_EQ(host.Run("end x"), "0");
    EXPECT_EQ(host.Run("free"), "0");
    EXPECT_EQ(host.Run("threads"), threads);
    EXPECT_EQ(host.Run("free"), "1");
    EXPECT_EQ(host.Run("init"), "1");
    EXPECT_EQ(host.Run("show 0 0 0 0"), "1") << "the library no longer runs";
    EXPECT_EQ(host.Finish(), 0);
}

TEST(ExportCodes, AHostWithoutWidgetsGetsNotRunningFromEveryExport)
{
    Host host("core", "en", "--core");
    // init itself still answers 0; that the library cannot run under this application shows only
    // in the calls after the wait.
    EXPECT_EQ(host.Run("init"), "0");
    host.Run("wait 100");
    EXPECT_EQ(host.Run("show 1 2 3 4"), "1");
    EXPECT_EQ(host.Run("login 1001"), "1");
    EXPECT_EQ(host.Run("free"), "1");
    EXPECT_EQ(host.Run("init"), "1");
    EXPECT_EQ(host.Finish(), 0);
}

}  // namespace
