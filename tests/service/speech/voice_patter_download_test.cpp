#include "service/speech/VoicePatter.h"

#include "platform/test_support.h"
#include "tools/platform_sim/voice_pattern_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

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
        test_support::temp_dir documents;
        test_support::scoped_env env("ORVANTEL_COMMON_DOCUMENTS", documents.path().c_str());
        std::filesystem::create_directories(documents.path() + "/Orvantel");
        test_support::write_file(documents.path() + "/Orvantel/Config.ini", "[VoicePatter]\nServerHost=" + address + "\n");
        const std::string scripts = documents.path() + "/scripts";
        const std::string logs = documents.path() + "/log";
        std::filesystem::create_directories(scripts);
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

}  // namespace
