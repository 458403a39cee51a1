/*
 * Runs the SMS sender against a one-shot HTTP server on loopback and checks the request it sends,
 * the codes it returns and the lines it logs. The server answers on its own thread, so the test
 * sends first, then collects the request through the future, and last waits for the log line about
 * the reply. The second test covers input refused before sending and how the URL is split into
 * host and port.
 */
#include "service/session/sms_sender.h"

#include "service/foundation/public/SHA1.h"
#include "service/foundation/public/log_capture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

namespace {

using quorvex::CSendSMSForTemplate;

// The SMS web interface on loopback: takes one request, answers with the given text.
class sms_interface {
public:
    explicit sms_interface(std::string reply) : reply_(std::move(reply))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(fd_, 1);
        // The address was bound with port 0, so the system chose a free port; getsockname reveals
        // which one.
        socklen_t length = sizeof at;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length);
        port_ = ntohs(at.sin_port);
        request_ = std::async(std::launch::async, [this] { return serve(); });
    }
    ~sms_interface() { ::close(fd_); }
    uint16_t port() const { return port_; }
    // Blocks until serve() ends; a future gives its value once, so call this once per server.
    std::string request() { return request_.get(); }

private:
    std::string serve()
    {
        pollfd p{fd_, POLLIN, 0};
        // After five seconds without a connection the result is empty, so the test fails at its
        // request check instead of hanging.
        if (::poll(&p, 1, 5000) != 1) return {};
        const int client = ::accept(fd_, nullptr, nullptr);
        std::string got(4096, '\0');
        const ssize_t n = ::recv(client, &got[0], got.size(), 0);
        got.resize(n > 0 ? static_cast<size_t>(n) : 0);
        ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        ::close(client);
        return got;
    }

    std::string reply_;
    int fd_ = -1;
    uint16_t port_ = 0;
    // Declared last so that it is destroyed first: a future from std::async waits for its task,
    // which still uses reply_.
    std::future<std::string> request_;
};

std::string query_value(const std::string& request, const std::string& key)
{
    const size_t at = request.find(key + "=");
    // The "?" tells a missing key from one present with an empty value, which the receipt and
    // varlist checks rely on.
    if (at == std::string::npos) return "?";
    const size_t start = at + key.size() + 1;
    return request.substr(start, request.find_first_of("& ", start) - start);
}

bool wait_for_line(log_capture& log, const std::string& text)
{
    // Up to 200 tries 20 ms apart, about four seconds: the server having sent its reply does not
    // mean the sender has logged it yet.
    for (int i = 0; i < 200; ++i) {
        if (log.lines().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The request's bytes, its signature checked against SHA-1 computed here, every value escaped, and
// the two kinds of reply in the log.
TEST(SmsSender, RequestSignAndReplies)
{
    for (const bool with_code : {true, false}) {
        log_capture log;
        sms_interface server(with_code ? "HTTP/1.1 200 OK\r\n\r\n{\"code\":0}" : "HTTP/1.1 500 Error\r\n\r\nbusy");
        CSendSMSForTemplate sms;
        sms.SetParam("http://127.0.0.1:" + std::to_string(server.port()) + "/sms", "agent 1", "d&1", "m1", "k3y");
        ASSERT_EQ(sms.SendSMS("8613900001111", "call-1", "2", "phone", "", "HANGUP"), 0);
        const std::string request = server.request();
        ASSERT_FALSE(request.empty());
        EXPECT_EQ(request.rfind("GET /external/smsinterface/send?managerid=m1&sign=", 0), 0u) << request;
        // The leading 86 of the number passed in is dropped: 8613900001111 goes out as
        // 13900001111.
        EXPECT_EQ(query_value(request, "callee_id"), "13900001111");
        EXPECT_EQ(query_value(request, "agent_id"), "agent%201");
        EXPECT_EQ(query_value(request, "dept_id"), "d%261");
        EXPECT_EQ(query_value(request, "receipt"), "");
        EXPECT_EQ(query_value(request, "varlist"), "");
        EXPECT_NE(request.find(" HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos);
        EXPECT_NE(request.find("like GeckoAccept-Encoding: gzip, deflate\r\nAccept-Language: zh-CN\r\n\r\n"),
                  std::string::npos);

        const std::string stamp = query_value(request, "timestamp");
        quorvex::sha1 digest;
        // The signed text is manager id, pass key and timestamp run together; the timestamp is
        // read back from the request because the sender picks it. Each digest byte becomes two
        // upper-case hex digits, so 0x0a gives 0A.
        const std::string signed_text = "m1k3y" + stamp;
        digest.input(signed_text.data(), signed_text.size());
        std::string expected;
        for (const uint8_t byte : digest.result()) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", byte);
            expected += hex;
        }
        EXPECT_EQ(query_value(request, "sign"), expected);
        EXPECT_TRUE(wait_for_line(log, with_code ? "SendSMS 执行结果：" : "SendSMS 执行失败: "));
        EXPECT_EQ(log.lines().find("13900001111"), std::string::npos) << "a phone number in the log";
        EXPECT_EQ(log.lines().find("k3y"), std::string::npos) << "the pass key in the log";
    }
}

TEST(SmsSender, ChecksBeforeSending)
{
    CSendSMSForTemplate sms;
    EXPECT_EQ(sms.SendSMS("13900001111", "c", "1", "phone", "", "HANGUP"), 1);  // not set up
    sms.SetParam("http://sms.example:8080/path", "a", "d", "m", "k");
    EXPECT_EQ(sms.host(), "sms.example");
    EXPECT_EQ(sms.port(), "8080");
    EXPECT_EQ(sms.SendSMS("", "c", "1", "phone", "", "HANGUP"), 1);
    // Ten digits give 2, also with a #1 tail; eleven digits split by a hyphen give 3.
    EXPECT_EQ(sms.SendSMS("1390000111", "c", "1", "phone", "", "HANGUP"), 2);
    EXPECT_EQ(sms.SendSMS("1390000111#1", "c", "1", "phone", "", "HANGUP"), 2);
    EXPECT_EQ(sms.SendSMS("139-00001111", "c", "1", "phone", "", "HANGUP"), 3);

    for (const auto& [url, host, port] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"sms.example/path", "sms.example", "80"},
             {"https://sms.example:abc/p", "sms.example", "80"},
             {"http://bad\r\nhost:80", "sms.example", "8080"},  // refused: the earlier set-up stays
             {"http://sms.other:99999", "sms.example", "8080"}}) {
        // A valid set-up comes first, so port 8080 afterwards shows that the second was refused,
        // and 80 that it took effect: abc falls back to 80, while 99999, above 65535, is refused.
        CSendSMSForTemplate s;
        s.SetParam("http://sms.example:8080/path", "a", "d", "m", "k");
        s.SetParam(url, "a", "d", "m", "k");
        EXPECT_EQ(s.host(), host) << url;
        EXPECT_EQ(s.port(), port) << url;
    }
    // A request over the limit is refused, never cut.
    EXPECT_TRUE(sms.make_request("13900001111", std::string(3000, 'x'), "1", "phone", "", "HANGUP", 1).empty());
    EXPECT_EQ(sms.SendSMS("13900001111", std::string(3000, 'x'), "1", "phone", "", "HANGUP"), 1);
}

}  // namespace
