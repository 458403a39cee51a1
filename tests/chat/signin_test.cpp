// The chat sign-in's HTTP reads against a server that answers in every way a real one might:
// not JSON, without "data", with numbers, empty, slowly, or in pieces; and picture downloads.

#include "chat/ChatHttp.h"
#include "chat_test_support.h"
#include "support/inherited_handles.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

namespace parlone {
namespace {

// Answers one request with the given reply, written in the given pieces after a delay; the last
// piece waits for the gate, when there is one.
class ScriptedServer {
public:
    ScriptedServer(std::vector<std::string> pieces, int delayMs, std::shared_future<void> gate = {})
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 1);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, pieces, delayMs, gate] {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            char head[4096];
            (void)!recv(client, head, sizeof head, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            for (size_t i = 0; i < pieces.size(); ++i) {
                if (i + 1 == pieces.size() && gate.valid()) gate.wait();
                (void)!send(client, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            close(client);
        });
    }
    ~ScriptedServer()
    {
        thread_.join();
        close(listener_);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

std::string Reply(const std::string& body, const std::string& status = "200 OK")
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

struct AnswerCase {
    const char* name;
    std::vector<std::string> pieces;
    int delayMs;
    std::string managerId;
};

TEST(ChatSignIn, ManagerIdOnlyFromAWellFormedAnswer)
{
    const std::string good = Reply(R"({"data":{"managerid":"M7","other":1}})");
    const AnswerCase cases[] = {
        {"well formed", {good}, 0, "M7"},
        {"split writes", {good.substr(0, 10), good.substr(10, 50), good.substr(60)}, 0, "M7"},
        {"not JSON", {Reply("<html>busy</html>")}, 0, ""},
        {"no data", {Reply(R"({"code":0})")}, 0, ""},
        {"data null", {Reply(R"({"data":null})")}, 0, ""},
        {"number", {Reply(R"({"data":{"managerid":12}})")}, 0, ""},
        {"empty", {Reply(R"({"data":{"managerid":""}})")}, 0, ""},
        {"empty body", {Reply("")}, 0, ""},
        {"server error", {Reply(R"({"data":{"managerid":"M7"}})", "500 Internal Server Error")}, 0, ""},
        {"slow", {good}, 1500, ""},
    };
    HttpLimits limits;
    limits.timeoutMs = 500;
    for (const AnswerCase& c : cases) {
        ScriptedServer server(c.pieces, c.delayMs);
        EXPECT_EQ(ParseManagerId(HttpGetString(server.Url("/login/info?agentno=1"), limits)), c.managerId) << c.name;
    }
    EXPECT_EQ(ParseImSignature(R"({"data":{"sig":"S1"}})"), "S1");
    EXPECT_EQ(ParseImSignature(R"({"data":{"sig":{"a":1}}})"), "");
}

TEST(ChatSignIn, QueryValuesArePercentEncoded)
{
    EXPECT_EQ(RequestAgentInfo("https://h:6001", "1001"), "https://h:6001/login/info?agentno=1001");
    EXPECT_EQ(RequestAgentInfo("http://h", "10 01&x=1"), "http://h/login/info?agentno=10%2001%26x%3D1");
    EXPECT_EQ(RequestImSignature("http://h", "M_1001"), "http://h/login/imsig?imcccountid=M_1001");
}

TEST(ChatSignIn, DownloadsWholeFilesFromTheAllowedHostOnly)
{
    const std::string folder = parlone_test::TempFolder("download");
    const std::string bytes(250, 'p');
    {
        const std::string reply = Reply(bytes);
        ScriptedServer server({reply.substr(0, 70), reply.substr(70, 100), reply.substr(170)}, 0);
        EXPECT_TRUE(DownloadUrlToFile(server.Url("/a/b"), folder + "/one", "127.0.0.1"));
        std::ifstream file(folder + "/one", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), bytes);
    }
    {
        ScriptedServer server({Reply(bytes)}, 0);
        HttpLimits small;
        small.maxBytes = 100;
        EXPECT_FALSE(DownloadUrlToFile(server.Url("/a/b"), folder + "/two", "127.0.0.1", small));
        EXPECT_FALSE(std::ifstream(folder + "/two").good()) << "no half picture is kept";
    }
    EXPECT_FALSE(DownloadUrlToFile("http://127.0.0.2:1/a", folder + "/three", "127.0.0.1"));
    EXPECT_FALSE(DownloadUrlToFile("file:///etc/passwd", folder + "/four", ""));
    EXPECT_FALSE(DownloadUrlToFile("ftp://127.0.0.1/a", folder + "/five", "127.0.0.1"));
    EXPECT_EQ(UrlHost("HTTPS://Example.COM:8443/x"), "example.com");
}

// The files among the handles (libcurl's own sockets are not ours to open).
std::vector<std::string> InheritableFiles()
{
    std::vector<std::string> files = inherited_handles::inheritable("/proc/self");
    files.erase(std::remove_if(files.begin(), files.end(), [](const std::string& handle) { return handle[0] != '/'; }),
                files.end());
    return files;
}

// A program started while a picture downloads does not keep the half-written file open.
TEST(ChatSignIn, ADownloadLeavesNoFileOpenInProgramsStartedMeanwhile)
{
    const std::string folder = parlone_test::TempFolder("download_handles");
    const std::string reply = Reply(std::string(250, 'p'));
    {
        // The TLS library reads its configuration once per process, at the first transfer, on that
        // transfer's thread and without close-on-exec: that read is not the download's to hold.
        ScriptedServer first({reply}, 0);
        ASSERT_TRUE(DownloadUrlToFile(first.Url("/a/b"), folder + "/first", "127.0.0.1"));
    }
    const std::vector<std::string> before = InheritableFiles();
    std::promise<void> gate;
    ScriptedServer server({reply.substr(0, 170), reply.substr(170)}, 0, gate.get_future().share());
    std::thread download([&] { DownloadUrlToFile(server.Url("/a/b"), folder + "/picture", "127.0.0.1"); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // The file is made as the download begins, and stays open until its last piece has come.
    while (!std::filesystem::exists(folder + "/picture") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool underWay = std::filesystem::exists(folder + "/picture");
    const std::vector<std::string> during = InheritableFiles();
    gate.set_value();
    download.join();
    ASSERT_TRUE(underWay);
    EXPECT_EQ(during, before);
}

}  // namespace
}  // namespace parlone
