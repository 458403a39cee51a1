#include "service/speech/VoicePatter.h"

#include "platform/test_support.h"
#include "support/thread_count.h"
#include "tools/platform_sim/voice_pattern_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform_sim::voice_pattern_server;
using quorvex::VoicePatter;

// The list ports are fixed: a loopback address of this program's own, moved on when taken.
std::unique_ptr<voice_pattern_server> open_server(std::string& address)
{
    for (unsigned attempt = 0; attempt < 50; ++attempt) {
        const unsigned block = (static_cast<unsigned>(::getpid()) * 7u + attempt * 977u) % 60000u;
        address = "127." + std::to_string(1 + block / 250) + "." + std::to_string(1 + block % 250) + ".200";
        try {
            return std::make_unique<voice_pattern_server>(address);
        } catch (const std::runtime_error&) {
        }
    }
    throw std::runtime_error("no free loopback address");
}

// A voice-pattern server that takes connections on both list ports and never answers.
struct silent_server {
    std::string address;
    std::vector<int> sockets;
    silent_server()
    {
        for (unsigned attempt = 0; attempt < 50 && sockets.size() < 2; ++attempt) {
            close_all();
            const unsigned block = (static_cast<unsigned>(::getpid()) * 11u + attempt * 991u) % 60000u;
            address = "127." + std::to_string(1 + block / 250) + "." + std::to_string(1 + block % 250) + ".201";
            for (uint16_t port : {VoicePatter::kListPort, VoicePatter::kFallbackListPort}) {
                const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(port);
                ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
                if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 16) != 0) {
                    ::close(s);
                    break;
                }
                sockets.push_back(s);
            }
        }
        if (sockets.size() < 2) throw std::runtime_error("no free loopback address");
    }
    ~silent_server() { close_all(); }
    void close_all()
    {
        for (int s : sockets) ::close(s);
        sockets.clear();
    }
};

// A documents folder whose settings name the speech-script server, with the player's script and log
// folders in it.
struct player_folders {
    test_support::temp_dir documents;
    test_support::scoped_env env{"ORVANTEL_COMMON_DOCUMENTS", documents.path().c_str()};
    const std::string scripts = documents.path() + "/scripts";
    const std::string logs = documents.path() + "/log";

    explicit player_folders(const std::string& server_host)
    {
        std::filesystem::create_directories(documents.path() + "/Orvantel");
        std::filesystem::create_directories(scripts);
        test_support::write_file(documents.path() + "/Orvantel/Config.ini", "[VoicePatter]\nServerHost=" + server_host + "\n");
    }
};

// Waits for the pass's last log line; the log then.
std::string pass_log(const std::string& log_dir)
{
    const auto end = std::chrono::steady_clock::now() + 15s;
    std::string log;
    while (std::chrono::steady_clock::now() < end) {
        log = test_support::read_file(log_dir + "/VoicePatrer.log");
        if (log.find("VoicePatter 下载完成！") != std::string::npos || log.find("VoicePatter 请求列表失败") != std::string::npos)
            break;
        std::this_thread::sleep_for(20ms);
    }
    return log;
}

// The list comes from port 12340, else once from 12355; with neither answering the pass ends and
// leaves the folder as it was, a script that the server no longer lists included. A complete pass
// deletes it.
TEST(VoicePatterDownload, ListFromEitherPortAndUnlistedScriptsGoOnlyAfterACompletePass)
{
    std::string address;
    const auto server = open_server(address);
    server->set_list(server->base_address() + "|6,kept.mp3");
    const struct {
        uint16_t list_port;
        size_t fallback_requests;
        bool complete;
    } cases[] = {
        {voice_pattern_server::kListPort, 0, true},
        {voice_pattern_server::kFallbackListPort, 1, true},
        {0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list_port);
        const player_folders folders(address);
        const std::string& scripts = folders.scripts;
        const std::string& logs = folders.logs;
        test_support::write_file(scripts + "/6,kept.wav", std::string(50, '\0'));
        test_support::write_file(scripts + "/5,stale.wav", std::string(50, '\0'));
        server->answer_list_on(c.list_port);
        const size_t before = server->requests(voice_pattern_server::kFallbackListPort).size();

        auto player = std::make_shared<VoicePatter>(scripts, logs);
        player->StartDownload("7001@acme");
        const std::string log = pass_log(logs);
        EXPECT_EQ(server->requests(voice_pattern_server::kFallbackListPort).size() - before, c.fallback_requests);
        EXPECT_TRUE(std::filesystem::exists(scripts + "/6,kept.wav"));
        EXPECT_EQ(std::filesystem::exists(scripts + "/5,stale.wav"), !c.complete);
        EXPECT_EQ(log.find("VoicePatter 下载完成！") != std::string::npos, c.complete) << log;
    }
    // The agent id is percent-encoded in the list request.
    EXPECT_EQ(server->requests(voice_pattern_server::kListPort)[0].rfind("/hs/getvoiceinfo.php?agentid=7001%40acme&sign=", 0), 0u);
}

// The download thread is started by a pass and ends once no pass is due; the next login's pass
// starts it again.
TEST(VoicePatterDownload, TheDownloadThreadLivesOnlyWhilePassesAreDue)
{
    std::string address;
    const auto server = open_server(address);
    server->set_list(server->base_address() + "|6,kept.mp3");
    server->answer_list_on(voice_pattern_server::kListPort);
    const player_folders folders(address);
    const std::string& scripts = folders.scripts;
    const std::string& logs = folders.logs;
    test_support::write_file(scripts + "/6,kept.wav", std::string(50, '\0'));
    // The bound only guards against a hang.
    const auto within_a_while = [](const auto& done) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        return done();
    };
    const auto passes_done = [&] {
        const std::string log = test_support::read_file(logs + "/VoicePatrer.log");
        size_t found = 0;
        for (size_t at = 0; (at = log.find("VoicePatter 下载完成！", at)) != std::string::npos; ++at) ++found;
        return found;
    };

    const size_t idle = thread_count();
    auto player = std::make_shared<VoicePatter>(scripts, logs);
    for (size_t pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        player->StartDownload("7001");
        EXPECT_TRUE(within_a_while([&] { return passes_done() == pass; }));
        EXPECT_TRUE(within_a_while([&] { return thread_count() == idle; })) << thread_count() - idle << " left";
    }
}

// A server that never answers: a new login's pass and a logout neither wait for the running pass,
// whose list request ends once it is told to stop.
TEST(VoicePatterDownload, ANewPassOrAStopNeverWaitsForASilentServer)
{
    const silent_server server;
    const player_folders folders(server.address);
    const std::string& logs = folders.logs;
    auto player = std::make_shared<VoicePatter>(folders.scripts, logs);
    const auto asked = [&](size_t passes) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            const std::string log = test_support::read_file(logs + "/VoicePatrer.log");
            size_t found = 0;
            for (size_t at = 0; (at = log.find("VoicePatter ip = ", at)) != std::string::npos; ++at) ++found;
            if (found >= passes || std::chrono::steady_clock::now() > end) return found >= passes;
            std::this_thread::sleep_for(20ms);
        }
    };
    player->StartDownload("7001");
    ASSERT_TRUE(asked(1));
    // The list request waits up to 5 s on each port: the calls below return long before that.
    const auto before = std::chrono::steady_clock::now();
    player->StartDownload("7002");
    player->StopDownload();
    player->StartDownload("7003");
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_TRUE(asked(2));
    player->StopDownload();
    const auto stopped = std::chrono::steady_clock::now();
    while (!player->ready() && std::chrono::steady_clock::now() - stopped < 10s) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(player->ready());
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 4s);  // not the two list time-outs
}

}  // namespace
