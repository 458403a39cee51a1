/*
 * Drives a running HttpServer over real loopback connections and checks which requests become
 * voice commands. The server runs on the loop of a loop_thread; each request goes through ask,
 * which returns the whole reply, while a recording_target notes the commands that got through. The
 * tests compare both, so a refused request must show in the reply and leave no entry in the
 * record.
 */
#include "service/speech/HttpServer.h"
#include "support/loop_thread.h"
#include "support/thread_count.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using quorvex::HttpServer;

// Keeps the commands as text in the order they arrive. The lock covers the writes; the tests read
// the list without it, once ask has returned.
struct recording_target : quorvex::voice_commands {
    void PlayVoice(int32_t id) override { add("play " + std::to_string(id)); }
    void StopVoice() override { add("stop"); }
    void PauseVoice() override { add("pause"); }
    void ContinueVoice() override { add("continue"); }
    void add(const std::string& s)
    {
        const std::lock_guard<std::mutex> g(lock);
        got.push_back(s);
    }
    std::mutex lock;
    std::vector<std::string> got;
};

// Sends the request and reads until the server closes; the reply without its trailing NUL.
std::string ask(uint16_t port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // A refused connection comes back as text, which is how the test tells that a stopped server
    // no longer listens.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return "connect failed";
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    // The expected replies are built from literals and so hold no final NUL; the empty check is
    // needed because back() on an empty string is undefined.
    if (!reply.empty() && reply.back() == '\0') reply.pop_back();
    return reply;
}

// The two replies differ in the data value and in the closing line break, which only the accepted
// one has.
const std::string kDone = "HTTP/1.1 200 OK\r\nServer:MS-MFC-HttpSvr/1.0\r\nDate:\r\n\r\njsoncallback({\"data\":\"1\"})\r\n";
const std::string kNotDone = "HTTP/1.1 200 OK\r\nServer:MS-MFC-HttpSvr/1.0\r\nDate:\r\n\r\njsoncallback({\"data\":\"0\"})";

TEST(HttpServer, CommandsNeedTheTokenOrTheBusinessOrigin)
{
    auto server = std::make_shared<HttpServer>();
    auto target = std::make_shared<recording_target>();
    server->SetTarget(target);
    server->SetAccess("t0k3n", "https://crm.acme.invalid");
    loop_thread watcher;
    // Counted after the watcher is made, so that a thread of its own is not charged to Start.
    const size_t threads = thread_count();
    // Port 0 lets the system choose a free one; port() then tells which.
    ASSERT_EQ(server->Start(watcher.loop(), 0), 0);
    EXPECT_EQ(thread_count(), threads) << "no thread waits for connections";
    const uint16_t port = server->port();
    ASSERT_NE(port, 0);

    EXPECT_EQ(ask(port, "GET /?action=voice_play&id=007&token=t0k3n HTTP/1.1\r\n\r\n"), kDone);
    EXPECT_EQ(ask(port, "GET /?action=voice_pause&token=other HTTP/1.1\r\n\r\n"), kNotDone);
    // The right token with one character more is refused, so matching its beginning is not enough.
    EXPECT_EQ(ask(port, "GET /?action=voice_pause&token=t0k3nX HTTP/1.1\r\n\r\n"), kNotDone);
    // Without a token the Origin header decides: another site is refused, the one given to
    // SetAccess is accepted.
    EXPECT_EQ(ask(port, "GET /?action=voice_stop HTTP/1.1\r\nOrigin: https://evil.invalid\r\n\r\n"), kNotDone);
    EXPECT_EQ(ask(port, "GET /?action=voice_stop HTTP/1.1\r\nOrigin: https://crm.acme.invalid\r\n\r\n"), kDone);
    // Play is looked for first; an id that is not a number plays 0.
    EXPECT_EQ(ask(port, "GET /?action=voice_stop&?action=voice_play&id=x&token=t0k3n HTTP/1.1\r\n\r\n"), kDone);
    // Only the three accepted requests are here; the id 007 arrived as the number 7, and neither
    // refused pause left a trace.
    EXPECT_EQ(target->got, (std::vector<std::string>{"play 7", "stop", "play 0"}));

    // Too few characters after the id: no command, and the connection ends without a reply.
    EXPECT_EQ(ask(port, "?action=voice_play&id=12"), "");
    // With no target even the right token gets the reply for a command not done.
    server->SetTarget(nullptr);
    EXPECT_EQ(ask(port, "GET /?action=voice_continue&token=t0k3n HTTP/1.1\r\n\r\n"), kNotDone);

    EXPECT_EQ(server->Start(watcher.loop(), 0), -1);  // already running
    server->Stop();
    EXPECT_EQ(ask(port, "x"), "connect failed");
    // The same object can be started again after Stop.
    EXPECT_EQ(server->Start(watcher.loop(), 0), 0);
    server->Stop();
}

// A stranger's idle connections in every place: the page's command still gets through, as the
// oldest idle connection is closed for it.
TEST(HttpServer, IdleConnectionsCannotKeepThePageOut)
{
    auto server = std::make_shared<HttpServer>();
    auto target = std::make_shared<recording_target>();
    server->SetTarget(target);
    server->SetAccess("t0k3n", "");
    loop_thread watcher;
    ASSERT_EQ(server->Start(watcher.loop(), 0), 0);
    std::vector<int> idle;
    // Fills every place with connections that send nothing; they are made in turn, so idle[0] is
    // the oldest.
    for (int i = 0; i < HttpServer::kMaxConnections; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(server->port());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        idle.push_back(fd);
    }
    EXPECT_EQ(ask(server->port(), "GET /?action=voice_stop&token=t0k3n HTTP/1.1\r\n\r\n"), kDone);
    EXPECT_EQ(target->got, (std::vector<std::string>{"stop"}));
    char byte = 0;
    EXPECT_EQ(::recv(idle[0], &byte, 1, 0), 0);  // the oldest was closed without a reply
    // The test still owns all its descriptors, the one whose peer has closed included.
    for (int fd : idle) ::close(fd);
    server->Stop();
}

// The token: 32 hex digits from the system's random source, a new one each time.
TEST(HttpServer, TokensAreRandomHex)
{
    const std::string first = HttpServer::new_token();
    const std::string second = HttpServer::new_token();
    // Each random byte gives two hex digits.
    ASSERT_EQ(first.size(), 2 * HttpServer::kTokenBytes);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
}

}  // namespace
