#include "e2e/service_session.h"

#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "tools/platform_sim/speech_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

bool send_cmd(e2e::service_session& s, const std::string& json)
{
    quorvex::link_frame_writer call(quorvex::Class_FuncCall, quorvex::dispidActionSendCmd, "ActionSendCmd");
    call.put_text(json);
    return s.c.call(call);
}

// The customer's speech in a call reaches the speech server, and its transcript comes back to the
// control as event 25.
TEST(SpeechProcess, CustomerSpeechTranscribedToTheControl)
{
    // The speech server takes only request names that hold an at sign, as the platform's agent names do.
    agent_record agent = sim_test::test_agent();
    agent.agent = "7001@acme";
    e2e::service_session s("speech_to_text", 440, agent);
    const std::filesystem::path data = std::filesystem::path(s.box.env()[0].substr(26));
    std::filesystem::create_directories(data / "Orvantel");
    const std::vector<int16_t> voice = spoken(data, "hello, how can I help you");
    ASSERT_FALSE(voice.empty());
    s.sim->gateway().set_voice(voice);
    const std::string address = s.sim->config().address_prefix + "20";
    speech_server speech(address, "hello how can I help you");
    std::ofstream(data / "ATTEngineNetConfig.txt") << address;
    std::ofstream(data / "Orvantel" / "Config.ini") << "[ATTEngine]\nNetConfigFile=" << (data / "ATTEngineNetConfig.txt").string() << "\n";

    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.command("login acme 7001@acme s3cret " + s.sim->get(roles::redirect).address()));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 1"));
    ASSERT_TRUE(send_cmd(s, R"({"name":"ATTEngineChangeState","param":"01"})"));
    ASSERT_TRUE(send_cmd(s, R"({"name":"ATTEngineSetCutTime","param":"500"})"));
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
    EXPECT_GT(speech.packets(), 0);
    // The transcript's text is not in the service log at INFO, only its length.
    EXPECT_EQ(s.box.log().find("INFO  on_attengine_get_result  audioType:1 text:"), std::string::npos);
    ASSERT_TRUE(s.command("exit"));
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

// After the login, the speech-script command server answers a page only with the token the control got.
TEST(SpeechProcess, CommandServerWantsTheLoginToken)
{
    e2e::service_session s("voice_commands");
    const std::filesystem::path data = std::filesystem::path(s.box.env()[0].substr(26)) / "Orvantel";
    std::filesystem::create_directories(data);
    const uint16_t port = free_port();
    std::ofstream(data / "Config.ini") << "[VoicePatter]\nCommandPort=" << port << "\n";
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.command("login acme 7001 s3cret " + s.sim->get(roles::redirect).address()));
    std::string token;
    ASSERT_TRUE(s.c.wait_for_message(
        [&](const corvane::link_message& m) {
            const std::string text = corvane::describe(m);
            const std::string key = "\"VoicePatterToken\",\"param\":\"";
            const size_t at = text.find(key);
            if (at == std::string::npos) return false;
            token = text.substr(at + key.size(), 32);
            return true;
        },
        e2e::kProcessWait));
    const std::string request = "GET /?action=voice_stop&callback=f HTTP/1.1\r\n\r\n";
    EXPECT_NE(ask_command_server(port, request).find("jsoncallback({\"data\":\"0\"})"), std::string::npos);
    const std::string with_token = "GET /?action=voice_stop&token=" + token + " HTTP/1.1\r\n\r\n";
    EXPECT_NE(ask_command_server(port, with_token).find("jsoncallback({\"data\":\"1\"})"), std::string::npos);
    EXPECT_TRUE(s.box.wait_for_log("VoicePatter,收到StopVoice消息"));
    ASSERT_TRUE(s.command("exit"));
}

}  // namespace
