#include "service/foundation/http_get.h"

#include "service/foundation/public/log_capture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr int kServerPatience = 5000;  // ms the server waits for the client at each step
constexpr int32_t kGenerous = 10000;   // ms; requests that finish do so long before it
constexpr int32_t kShort = 200;        // ms; a server that holds its answer outlasts it

// A socket bound to a system-chosen loopback port.
int bound_socket(uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

bool readable(int fd) { pollfd p{fd, POLLIN, 0}; return poll(&p, 1, kServerPatience) == 1; }

// An HTTP server on loopback for one request: it answers with the given body at once, or holds
// its answer until the client has given up and closed the connection.
class one_request_server {
public:
    enum class mode { answer, answer_without_length, hold };

    one_request_server(mode how, std::string body) : how_(how), body_(std::move(body))
    {
        listener_ = bound_socket(port_);
        listen(listener_, 1);
        worker_ = std::thread([this] { serve(); });
    }
    ~one_request_server()
    {
        finish();
        ::close(listener_);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/check?n=1"; }
    // After the server has finished: the request text, and whether the client closed first.
    std::string request()
    {
        finish();
        return request_;
    }
    bool client_closed()
    {
        finish();
        return client_closed_;
    }

private:
    void finish()
    {
        if (worker_.joinable()) worker_.join();
    }

    void serve()
    {
        if (!readable(listener_)) return;
        const int connection = accept(listener_, nullptr, nullptr);
        char buffer[4096];
        while (request_.find("\r\n\r\n") == std::string::npos && readable(connection)) {
            const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request_.append(buffer, static_cast<size_t>(n));
        }
        if (how_ != mode::hold) {
            const std::string length =
                how_ == mode::answer ? "Content-Length: " + std::to_string(body_.size()) + "\r\n" : "";
            const std::string reply = "HTTP/1.1 200 OK\r\n" + length + "Connection: close\r\n\r\n" + body_;
            send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        } else {
            client_closed_ = readable(connection) && recv(connection, buffer, sizeof buffer, 0) == 0;
        }
        ::close(connection);
    }

    const mode how_;
    const std::string body_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::string request_;
    bool client_closed_ = false;
    std::thread worker_;
};

bool libcurl_mapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libcurl") != std::string::npos) return true;
    return false;
}

// libcurl comes into a fresh process with its first transfer, not at start.
TEST(HttpGetDeathTest, LibcurlLoadedByTheFirstTransfer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool at_start = libcurl_mapped();
            std::string body;
            quorvex::http_get("http://127.0.0.1:1/", body, kShort);
            std::_Exit(!at_start && libcurl_mapped() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

TEST(HttpGet, AnswerInTimeGivesItsBody)
{
    one_request_server server(one_request_server::mode::answer, "ok");
    std::string body = "stale";
    EXPECT_EQ(quorvex::http_get(server.url(), body, kGenerous), 0);
    EXPECT_EQ(body, "ok");

    const std::string request = server.request();
    EXPECT_EQ(request.rfind("GET /check?n=1 HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(request.find("\r\nUser-Agent: RuzIzode\r\n"), std::string::npos);
}

TEST(HttpGet, BodyWithNulBytesIsKeptWhole)
{
    std::string sent("ab\0cd\0", 6);
    for (int i = 0; i < 1000; ++i) sent += std::string("x\0y", 3);  // well past one read's piece
    one_request_server server(one_request_server::mode::answer, sent);
    std::string body;
    EXPECT_EQ(quorvex::http_get(server.url(), body, kGenerous), 0);
    EXPECT_EQ(body, sent);
}

TEST(HttpGet, AnswerPastTheLimitIsRefused)
{
    const struct {
        one_request_server::mode how;
        size_t size;
        bool kept;
    } cases[] = {
        {one_request_server::mode::answer, quorvex::kHttpGetMaxBody, true},
        {one_request_server::mode::answer, quorvex::kHttpGetMaxBody + 1, false},  // refused from its length
        {one_request_server::mode::answer_without_length, quorvex::kHttpGetMaxBody, true},
        {one_request_server::mode::answer_without_length, quorvex::kHttpGetMaxBody + 1, false},  // while read
    };
    for (const auto& c : cases) {
        const log_capture log;
        one_request_server server(c.how, std::string(c.size, 'b'));
        std::string body = "stale";
        EXPECT_EQ(quorvex::http_get(server.url(), body, kGenerous), 0);
        EXPECT_EQ(body.size(), c.kept ? c.size : 0u) << c.size;
        EXPECT_EQ(log.lines().find("refused") != std::string::npos, !c.kept) << c.size;
    }
}

TEST(HttpGet, LateAnswerTimesOutAndTheRequestEndsWithTheCall)
{
    one_request_server server(one_request_server::mode::hold, "late");
    std::string body = "stale";
    EXPECT_EQ(quorvex::http_get(server.url(), body, kShort), -1);
    EXPECT_EQ(body, "");
    // Nothing of the request outlives the call: the connection is already closed.
    EXPECT_TRUE(server.client_closed());
}

TEST(HttpGet, RefusedConnectionIsAnEmptyPageAtOnce)
{
    uint16_t port = 0;
    const int not_listening = bound_socket(port);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

    std::string body = "stale";
    EXPECT_EQ(quorvex::http_get(url, body, kGenerous), 0);
    EXPECT_EQ(body, "");

    body = "stale";
    EXPECT_EQ(quorvex::http_get(url, body, 0), -1);  // a zero time-out has always passed
    EXPECT_EQ(body, "");
    ::close(not_listening);
}

TEST(HttpGet, OnlyWebAddressesAreFetched)
{
    std::string body = "stale";
    EXPECT_EQ(quorvex::http_get("file:///etc/hostname", body, kGenerous), 0);
    EXPECT_EQ(body, "");
}
