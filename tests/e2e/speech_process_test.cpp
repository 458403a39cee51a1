#include "e2e/service_session.h"

#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "support/goertzel.h"
#include "tools/platform_sim/speech_server.h"
#include "tools/platform_sim/voice_pattern_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace platform_sim;

namespace {

// The caller's words, spoken by espeak-ng at 8 kHz, then a second of silence that ends the utterance.
std::vector<int16_t> spoken(const std::filesystem::path& folder, const std::string& words)
{
    const std::string wav = (folder / "words.wav").string();
    const std::string raw = (folder / "words.raw").string();
    const std::string command = "espeak-ng -w '" + wav + "' '" + words + "' && sox '" + wav +
                                "' -r 8000 -c 1 -b 16 -e signed-integer -t raw '" + raw + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    samples.resize(samples.size() + 8000, 0);
    return samples;
}

// The service's data folder ("<documents>/Orvantel"), made.
std::filesystem::path data_folder(const e2e::service_session& s)
{
    const std::filesystem::path data = std::filesystem::path(s.box.env()[0].substr(26)) / "Orvantel";
    std::filesystem::create_directories(data);
    return data;
}

bool send_cmd(e2e::service_session& s, const std::string& json)
{
    quorvex::link_frame_writer call(quorvex::Class_FuncCall, quorvex::dispidActionSendCmd, "ActionSendCmd");
    call.put_text(json);
    return s.c.call(call);
}

// The customer's speech in a call reaches the speech server over either transport, and its
// transcript comes back to the control as event 25.
TEST(SpeechProcess, CustomerSpeechTranscribedToTheControl)
{
    for (const std::string transport : {"udp", "tcp"}) {
        SCOPED_TRACE(transport);
        // The speech server takes only request names that hold an at sign, as the platform's agent names do.
        agent_record agent = sim_test::test_agent();
        agent.agent = "7001@acme";
        e2e::service_session s(("speech_to_text_" + transport).c_str(), 440, agent);
        const std::filesystem::path data = data_folder(s);
        const std::vector<int16_t> voice = spoken(data, "hello, how can I help you");
        ASSERT_FALSE(voice.empty());
        s.sim->gateway().set_voice(voice);
        const std::string address = s.sim->config().address_prefix + "20";
        speech_server speech(address, "hello how can I help you");
        std::ofstream(data / "ATTEngineNetConfig.txt") << address;
        std::ofstream(data / "Config.ini") << "[ATTEngine]\nNetConfigFile=" << (data / "ATTEngineNetConfig.txt").string() << "\n";

        ASSERT_TRUE(s.start());
        ASSERT_TRUE(s.command("login acme 7001@acme s3cret " + s.sim->get(roles::redirect).address()));
        ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 1"));
        ASSERT_TRUE(send_cmd(s, R"({"name":"ATTEngineChangeState","param":"01"})"));
        ASSERT_TRUE(send_cmd(s, R"({"name":"ATTEngineSetCutTime","param":"500"})"));
        ASSERT_TRUE(send_cmd(s, R"({"name":"ATTEngineSetAudioTransfer","param":")" + transport + R"("})"));
        scripted_call call;
        call.agent = "7001@acme";
        ASSERT_TRUE(s.sim->deliver_call(call));
        ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 2"));
        ASSERT_TRUE(s.command("answer"));
        ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 4"));
        EXPECT_TRUE(s.c.wait_for_message(
            [](const corvane::link_message& m) {
                const std::string text = corvane::describe(m);
                return text.find("ATTEngineOnResult") != std::string::npos &&
                       text.find("hello how can I help you") != std::string::npos &&
                       text.find("Customer") != std::string::npos;
            },
            30s));
        const speech_server::counts seen = speech.seen();
        EXPECT_EQ(seen.refused, 0);
        if (transport == "udp") {
            EXPECT_GT(seen.udp, 0);
            EXPECT_EQ(seen.tcp, 0);
        } else {
            // A connection of its own for each voice group, the packets one after another on it.
            EXPECT_EQ(seen.udp, 0);
            EXPECT_GT(seen.tcp, 0);
            EXPECT_GE(seen.connections, static_cast<int>(speech.finished_groups().size()));
        }
        // The transcript's text is not in the service log at INFO, only its length.
        EXPECT_EQ(s.box.log().find("INFO  on_attengine_get_result  audioType:1 text:"), std::string::npos);
        ASSERT_TRUE(s.command("exit"));
    }
}

}  // namespace

namespace {

std::string ask_command_server(uint16_t port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply;
}

// A free loopback port for the service's command server.
uint16_t free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The token that the control gets after a login for the pages that command the speech scripts.
std::string login_token(e2e::service_session& s)
{
    std::string token;
    s.c.wait_for_message(
        [&](const corvane::link_message& m) {
            const std::string text = corvane::describe(m);
            const std::string key = "\"VoicePatterToken\",\"param\":\"";
            const size_t at = text.find(key);
            if (at == std::string::npos) return false;
            token = text.substr(at + key.size(), 32);
            return true;
        },
        e2e::kProcessWait);
    return token;
}

// After the login, the speech-script command server answers a page only with the token the control got.
TEST(SpeechProcess, CommandServerWantsTheLoginToken)
{
    e2e::service_session s("voice_commands");
    const std::filesystem::path data = data_folder(s);
    const uint16_t port = free_port();
    std::ofstream(data / "Config.ini") << "[VoicePatter]\nCommandPort=" << port << "\n";
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.command("login acme 7001 s3cret " + s.sim->get(roles::redirect).address()));
    const std::string token = login_token(s);
    ASSERT_FALSE(token.empty());
    const std::string request = "GET /?action=voice_stop&callback=f HTTP/1.1\r\n\r\n";
    EXPECT_NE(ask_command_server(port, request).find("jsoncallback({\"data\":\"0\"})"), std::string::npos);
    const std::string with_token = "GET /?action=voice_stop&token=" + token + " HTTP/1.1\r\n\r\n";
    EXPECT_NE(ask_command_server(port, with_token).find("jsoncallback({\"data\":\"1\"})"), std::string::npos);
    EXPECT_TRUE(s.box.wait_for_log("VoicePatter,收到StopVoice消息"));
    ASSERT_TRUE(s.command("exit"));
}

constexpr double kScriptHz = 1000;
constexpr size_t kToneBlock = 4000;  // half a second at 8 kHz

// An MP3 of a tone, made by an encoder that is not ours.
std::string tone_mp3(const std::filesystem::path& folder, int seconds)
{
    const std::string mp3 = (folder / "tone.mp3").string();
    const std::string command = "ffmpeg -loglevel error -f lavfi -i sine=frequency=" + std::to_string(int(kScriptHz)) +
                                ":sample_rate=22050:duration=" + std::to_string(seconds) +
                                " -ac 1 -codec:a libmp3lame -b:a 32k -y '" + mp3 + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(mp3, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The share of the script's tone in the last half second the customer's side heard from the agent.
double script_share_heard(e2e::service_session& s)
{
    const std::vector<int16_t> heard = s.sim->gateway().heard();
    if (heard.size() < kToneBlock) return 0;
    return tone_share(heard.data() + heard.size() - kToneBlock, kToneBlock, kScriptHz, 8000);
}

bool wait_for_share(e2e::service_session& s, const std::function<bool(double)>& done)
{
    const auto end = std::chrono::steady_clock::now() + e2e::kProcessWait;
    while (std::chrono::steady_clock::now() < end) {
        if (done(script_share_heard(s))) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

std::vector<std::string> files_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// After the login the agent's scripts come from the voice-pattern server: a new one is downloaded
// and converted, one already there is kept without a download, one that does not convert or whose
// name leaves the folder is not kept, and one the server no longer lists is deleted. A page then
// plays the new script into a call: the customer hears its tone in place of the agent's microphone,
// not while the page pauses it, and no more once the page stops it.
TEST(SpeechProcess, ScriptDownloadedConvertedAndPlayedIntoTheCall)
{
    e2e::service_session s("voice_script", 440);
    const std::filesystem::path data = data_folder(s);
    const std::filesystem::path scripts = data / "VoicePatter";
    std::filesystem::create_directories(scripts);
    std::ofstream(scripts / "6,kept.wav") << std::string(100, '\0');
    std::ofstream(scripts / "5,stale.wav") << std::string(100, '\0');
    const std::string mp3 = tone_mp3(data, 20);
    ASSERT_FALSE(mp3.empty());

    const std::string address = s.sim->config().address_prefix + "21";
    voice_pattern_server patterns(address);
    patterns.set_list(patterns.base_address() + "|7,good morning.mp3;8,broken.mp3;9,../../escape.mp3;6,kept.mp3");
    patterns.set_file("good morning.mp3", mp3);
    patterns.set_file("broken.mp3", std::string(3000, 'x'));
    patterns.set_file("kept.mp3", mp3);
    const uint16_t port = free_port();
    std::ofstream(data / "Config.ini") << "[VoicePatter]\nServerHost=" << address << "\nCommandPort=" << port << "\n";

    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.command("login acme 7001 s3cret " + s.sim->get(roles::redirect).address()));
    const std::string token = login_token(s);
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(s.box.wait_for_log("VoicePatter 下载完成！"));
    EXPECT_EQ(files_in(scripts), (std::vector<std::string>{"6,kept.wav", "7,good morning.wav"}));
    const std::vector<std::string> asked = patterns.requests(voice_pattern_server::kListPort);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].rfind("/hs/getvoiceinfo.php?agentid=7001&sign=", 0), 0u) << asked[0];
    EXPECT_EQ(asked[1], "/scripts/good%20morning.mp3");  // the path percent-encoded
    EXPECT_EQ(asked[2], "/scripts/broken.mp3");
    EXPECT_TRUE(patterns.requests(voice_pattern_server::kFallbackListPort).empty());

    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 1"));
    scripted_call call;
    call.agent = "7001";
    ASSERT_TRUE(s.sim->deliver_call(call));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 2"));
    ASSERT_TRUE(s.command("answer"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 4"));
    s.sim->gateway().wait_until([](const media_endpoint::counts& c) { return c.rtp >= 60; }, e2e::kProcessWait);
    EXPECT_LT(script_share_heard(s), 0.1);  // the agent's silent microphone

    const struct {
        const char* action;
        bool heard;
    } steps[] = {{"voice_play&id=7", true}, {"voice_pause", false}, {"voice_continue", true}, {"voice_stop", false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        const std::string request = std::string("GET /?action=") + step.action + "&token=" + token + " HTTP/1.1\r\n\r\n";
        EXPECT_NE(ask_command_server(port, request).find("jsoncallback({\"data\":\"1\"})"), std::string::npos);
        EXPECT_TRUE(wait_for_share(s, [&](double share) { return step.heard ? share > 0.5 : share < 0.1; }));
    }
    ASSERT_TRUE(s.command("exit"));
}

}  // namespace
