/*
 * Tests a resumable file download over HTTP, FTP and local files against small servers on the
 * loopback address. A fixture connects the downloader to a recorder that stores each notification,
 * so a test can check the result code, the files left on disk, the requests the server saw and the
 * events posted. Data goes to a temporary file beside the target, and the target appears only
 * after a complete download. The last tests cover handing notifications to another thread,
 * following a redirect, and the status callback of a session.
 */
#include "desktop/foundation/CDownloadFile.h"
#include "desktop/foundation/COVInternetSession.h"
#include "desktop/foundation/DownloadNotifier.h"

#include "loopback_ftp.h"
#include "loopback_http.h"
#include "service/foundation/public/log_capture.h"
#include "gui_application.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using tambra::CDownloadFile;
using test_http::answer;
using test_http::reply;

constexpr uint32_t kMessage = 0x8123;
constexpr uint16_t kId = 7;
// Most events carry the download id in the upper 16 bits of wparam and the event code in the lower
// 16: 7 * 65536 + 48 = 458800 is event 48 of download 7.
constexpr uint32_t kIdBase = kId * 65536u;

std::string payload(size_t size)
{
    std::string bytes(size, '\0');
    // The pattern repeats every 251 bytes, which does not line up with blocks of a power of two,
    // so a lost or repeated block changes the content. A shorter payload is always a prefix of a
    // longer one.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 251);
    return bytes;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The file's bytes as a server that knows byte ranges (or not) answers them.
answer file_answer(const std::string& head, const std::string& body, bool ranges)
{
    const std::string range = test_http::header(head, "Range");
    if (!ranges || range.empty()) return reply(200, body);
    // From "bytes=3000-" the part after "=" is "3000-", and stoul stops at the dash, giving 3000.
    // For a body of 10000 bytes the answer then reads "bytes 3000-9999/10000".
    const size_t from = std::stoul(range.substr(range.find('=') + 1));
    return reply(206, body.substr(from),
                 "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                     std::to_string(body.size()) + "\r\n");
}

// Stores the notifications in order of arrival. The mutex guards only the list; on_event is not
// guarded, so set it before the download starts.
class recorder : public tambra::download_listener {
public:
    std::function<void(uint32_t, int64_t)> on_event;

    void notify(uint32_t message, uint32_t wparam, int64_t lparam) override
    {
        EXPECT_EQ(message, kMessage);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            events_.emplace_back(wparam, lparam);
        }
        // Called after the lock is released, so the callback may itself call events() or last()
        // without a deadlock.
        if (on_event) on_event(wparam, lparam);
    }
    std::vector<std::pair<uint32_t, int64_t>> events() const
    {
        // Returns a copy made under the lock, so the caller can walk it while more events arrive.
        const std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // The lparam of the last event with this wparam; -1 when there was none.
    int64_t last(uint32_t wparam) const
    {
        int64_t value = -1;
        for (const auto& e : events()) {
            if (e.first == wparam) value = e.second;
        }
        return value;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<uint32_t, int64_t>> events_;
};

// Gives each test its own folder, recorder and downloader. download_ is declared after events_, so
// it is destroyed first and never outlives the listener it was given.
class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "download_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        target_ = folder_ + "/package.cab";
        // The name of the temporary file must match the one the downloader forms, because tests
        // plant partial data there to make it resume.
        temp_ = target_ + ".ov!";
        download_.SetNotify(&events_, kMessage);
        download_.downloadId = kId;
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

    int run(const std::string& url) { return download_.Download(url.c_str(), target_.c_str()); }

    std::string folder_, target_, temp_;
    recorder events_;
    CDownloadFile download_;
};

TEST_F(Download, WholeFileWithItsNotifications)
{
    const std::string body = payload(10000);
    test_http::server server([&](const std::string& head) { return file_answer(head, body, true); });

    ASSERT_EQ(run(server.url("/package.cab")), CDownloadFile::kDone);
    EXPECT_EQ(read_file(target_), body);
    EXPECT_FALSE(exists(temp_));
    EXPECT_EQ(download_.GetStatusCode(), 200u);
    EXPECT_NE(download_.GetResponseHeaders().find("Content-Length: 10000"), std::string::npos);
    EXPECT_EQ(download_.downloadId, 0);

    const auto events = events_.events();
    ASSERT_GE(events.size(), 9u);
    // The order is fixed: the id itself, then 0 under the same code 1, then the size 10000 as
    // event 16, then codes 2, 3 and 4. Codes 1 to 4 come without the id in the upper half.
    const std::vector<std::pair<uint32_t, int64_t>> opening = {
        {1, kId}, {1, 0}, {kIdBase + 16, 10000}, {2, 0}, {3, 0}, {4, 0}};
    const std::vector<std::pair<uint32_t, int64_t>> first_six(events.begin(), events.begin() + 6);
    EXPECT_EQ(first_six, opening);
    EXPECT_EQ(events.back(), std::make_pair(kIdBase + 80, int64_t{0}));
    EXPECT_EQ(events_.last(kIdBase + 48), 10000);  // the block that completes the file is always posted
    // KB/s, its integer part posted: the received KB, divided by the whole seconds once there are any.
    EXPECT_EQ(events_.last(kIdBase + 64), static_cast<int64_t>(download_.GetSpeed()));
    EXPECT_GT(download_.GetSpeed(), 0.0f);
    // The KB are divided only by whole seconds of at least one, so the speed cannot exceed 10000 /
    // 1024, about 9.77.
    EXPECT_LE(download_.GetSpeed(), 10000 / 1024.0f);
    // Event 32 reports the resume position, so a fresh download posts none.
    EXPECT_EQ(events_.last(kIdBase + 32), -1);

    const auto requests = server.requests();
    // One download makes two requests, the second of which fetches the data; with nothing kept,
    // neither asks for a range.
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& r : requests) {
        // The leading space belongs to the value sent: the same helper returns the session's agent
        // at the end of the file without one.
        EXPECT_EQ(test_http::header(r, "User-Agent"), " Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)");
        EXPECT_EQ(test_http::header(r, "Range"), "");
    }
}

TEST_F(Download, ResumesWithARangeAndCountsOnlyTheNewBytes)
{
    const std::string body = payload(10000);
    write_file(temp_, body.substr(0, 3000));
    test_http::server server([&](const std::string& head) { return file_answer(head, body, true); });

    ASSERT_EQ(run(server.url("/package.cab")), CDownloadFile::kDone);
    EXPECT_EQ(read_file(target_), body);
    EXPECT_EQ(download_.GetStatusCode(), 206u);
    // Event 32 gives the 3000 bytes already present, and event 48 counts from there: 10000 - 3000
    // = 7000.
    EXPECT_EQ(events_.last(kIdBase + 32), 3000);
    EXPECT_EQ(events_.last(kIdBase + 48), 7000);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(test_http::header(server.requests()[1], "Range"), "bytes=3000-");
}

// A server that sends the whole file to a range request, and a temporary file longer than the file:
// either way the download starts again and the file holds its bytes once.
TEST_F(Download, StartsAgainWhereResumingCannotWork)
{
    const std::string body = payload(10000);
    // The second kept text begins with the very bytes of the file, so only its length of 20000
    // against 10000 shows that it cannot be continued.
    for (const std::string& kept : {body.substr(0, 3000), payload(20000)}) {
        SCOPED_TRACE(kept.size());
        write_file(temp_, kept);
        test_http::server server([&](const std::string& head) { return file_answer(head, body, false); });
        ASSERT_EQ(run(server.url("/package.cab")), CDownloadFile::kDone);
        EXPECT_EQ(read_file(target_), body);
        EXPECT_FALSE(exists(temp_));
    }
}

// Only the file itself, whole, counts as done; anything else keeps the temporary file for the next try
// and leaves the target alone.
TEST_F(Download, AnswersThatAreNotTheWholeFileFail)
{
    const std::string body = payload(10000);
    struct failing {
        const char* name;
        std::string kept;  // in the temporary file before the download
        // request counts from 0 for each case, so a case can answer the first request properly and
        // spoil only the data request.
        std::function<answer(const std::string& head, int request)> serve;
        size_t temp_after;
    };
    const std::vector<failing> cases = {
        {"error page", "", [](const std::string&, int) { return reply(404, "no such package"); }, 0},
        {"web page", "",
         [](const std::string&, int) { return reply(200, "<html><!DOCTYPE HTML PUBLIC><body>moved</body>"); }, 0},
        {"error on the data request", "",
         [&](const std::string& head, int n) { return n == 0 ? file_answer(head, body, true) : reply(500, "busy"); },
         0},
        {"truncated body", "",
         [&](const std::string&, int) {
             // The headers still announce 10000 bytes; cutting 6000 from the end leaves 4000 of
             // the body, which stay in the temporary file.
             answer a = reply(200, body);
             a.bytes.resize(a.bytes.size() - 6000);  // 4000 of the 10000 announced bytes, then closed
             return a;
         },
         4000},
        {"range that does not continue the file", body.substr(0, 3000),
         [&](const std::string& head, int n) {
             if (n == 0) return file_answer(head, body, true);
             // The download asked to continue at 3000 but this answer starts at 0. Appending it
             // would repeat the first 3000 bytes, so the temporary file must stay at 3000.
             return reply(206, body, "Content-Range: bytes 0-9999/10000\r\n");
         },
         3000},
        {"range of another size", body.substr(0, 3000),
         [&](const std::string& head, int n) {
             if (n == 0) return file_answer(head, body, true);
             // The start fits, but the total of 20000 contradicts the 10000 of the first answer,
             // so the data cannot belong to the same file.
             return reply(206, body.substr(3000), "Content-Range: bytes 3000-9999/20000\r\n");
         },
         3000},
    };
    for (const failing& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the leftover of the case before must go or it would be
        // resumed.
        unlink(temp_.c_str());
        if (!c.kept.empty()) write_file(temp_, c.kept);
        int request = 0;
        test_http::server server([&](const std::string& head) { return c.serve(head, request++); });
        EXPECT_EQ(run(server.url("/package.cab")), CDownloadFile::kFailed);
        EXPECT_FALSE(exists(target_));
        // The temporary file exists even when no usable byte arrived; its size is then 0.
        ASSERT_TRUE(exists(temp_));
        EXPECT_EQ(read_file(temp_).size(), c.temp_after);
        EXPECT_EQ(events_.last(kIdBase + 80), -1);
    }
}

TEST_F(Download, CancelStopsAfterTheCurrentBlockAndKeepsTheTemporaryFile)
{
    const std::string body = payload(100000);
    test_http::server server([&](const std::string&) {
        answer a = reply(200, body);
        // Headers and the first 10000 body bytes are sent, and the connection then stays open, so
        // the download can end early only through the cancel request.
        a.bytes.resize(a.bytes.size() - 90000);  // the rest never comes
        a.hold_open = true;
        return a;
    });
    events_.on_event = [this](uint32_t wparam, int64_t) {
        if (wparam == 4) download_.cancelRequested = 1;  // the first block has been read
    };
    EXPECT_EQ(run(server.url("/package.cab")), CDownloadFile::kStopped);
    EXPECT_FALSE(exists(target_));
    ASSERT_TRUE(exists(temp_));
    const std::string kept = read_file(temp_);
    EXPECT_GT(kept.size(), 0u);
    // How much is kept depends on the size of the blocks read, so the test asks only for a
    // non-empty, correct beginning of the file.
    EXPECT_EQ(kept, body.substr(0, kept.size()));
}

TEST_F(Download, RefusedSources)
{
    test_http::server server([](const std::string&) { return reply(200, "data"); });
    EXPECT_EQ(run("not a url"), CDownloadFile::kFailed);
    EXPECT_TRUE(events_.events().empty());  // nothing posted for a text that is no URL

    // SetSchemes replaces the list of permitted schemes, and http is now absent from it.
    download_.SetSchemes("https,file");
    EXPECT_EQ(run(server.url("/package.cab")), CDownloadFile::kFailed);
    // Listing a scheme is not enough: gopher is permitted here and the download still fails.
    download_.SetSchemes("http,https,ftp,file,gopher");
    EXPECT_EQ(run("gopher://127.0.0.1:1/x"), CDownloadFile::kFailed);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(exists(target_));
}

TEST_F(Download, CredentialsInTheUrlAreNeverLogged)
{
    test_http::server server([](const std::string&) { return reply(404, "no"); });
    const log_capture log;
    const std::string url = server.url("/package.cab");
    EXPECT_EQ(run("http://agent:s3cret@" + url.substr(std::string("http://").size())), CDownloadFile::kFailed);
    // Finding the host first proves that the address was logged at all; otherwise the two checks
    // below would pass on an empty log.
    EXPECT_NE(log.lines().find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(log.lines().find("s3cret"), std::string::npos);
    EXPECT_EQ(log.lines().find("agent:"), std::string::npos);
}

TEST_F(Download, LocalFileResumesAndPostsEveryBlock)
{
    const std::string body = payload(9000);
    const std::string source = folder_ + "/source.bin";
    write_file(source, body);
    write_file(temp_, body.substr(0, 1000));

    ASSERT_EQ(run("file://" + source), CDownloadFile::kDone);
    EXPECT_EQ(read_file(target_), body);
    EXPECT_EQ(events_.last(kIdBase + 32), 1000);
    EXPECT_EQ(events_.last(kIdBase + 16), 9000);
    // The 1000 bytes already present are not counted: 9000 - 1000 = 8000.
    EXPECT_EQ(events_.last(kIdBase + 48), 8000);
    int progress = 0;
    // The comparison adds 1 for each progress event. Three blocks of 2048 bytes carry only 6144,
    // so 8000 bytes need at least four.
    for (const auto& e : events_.events()) progress += e.first == kIdBase + 48;
    EXPECT_GE(progress, 4);  // 8000 bytes in blocks of at most 2048, each posted

    download_.SetSchemes("http,https");
    EXPECT_EQ(run("file://" + source), CDownloadFile::kFailed);
}

TEST_F(Download, FtpWithCredentialsPostsEveryBlock)
{
    const std::string body = payload(9000);
    test_ftp::server server("package.cab", body, {});
    const log_capture log;
    ASSERT_EQ(run(server.url("agent:s3cret@")), CDownloadFile::kDone);
    EXPECT_EQ(read_file(target_), body);
    EXPECT_EQ(events_.last(kIdBase + 16), 9000);
    EXPECT_EQ(events_.last(kIdBase + 48), 9000);
    EXPECT_EQ(events_.last(kIdBase + 80), -1);  // HTTP only
    const auto commands = server.commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "USER agent"), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "PASS s3cret"), commands.end());
    EXPECT_EQ(log.lines().find("s3cret"), std::string::npos);
}

TEST_F(Download, FtpResumesOrStartsAgainWhenTheServerCannot)
{
    const std::string body = payload(9000);
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "REST refused" : "REST taken");
        write_file(temp_, body.substr(0, 1000));
        // A finished download sets the id back to 0, so the second round needs it again. Without
        // it the new events would carry another wparam, and last() would return values of the
        // first round.
        download_.downloadId = kId;
        test_ftp::server::options o;
        o.refuse_rest = refuse;
        test_ftp::server server("package.cab", body, o);
        ASSERT_EQ(run(server.url()), CDownloadFile::kDone);
        EXPECT_EQ(read_file(target_), body);
        const auto commands = server.commands();
        // The downloader asks to resume in both rounds; only the server's answer differs.
        EXPECT_NE(std::find(commands.begin(), commands.end(), "REST 1000"), commands.end());
        EXPECT_EQ(events_.last(kIdBase + 32), 1000);
        // When REST is refused the transfer starts from the beginning and all 9000 bytes count as
        // new; otherwise only the missing 8000 do.
        EXPECT_EQ(events_.last(kIdBase + 48), refuse ? 9000 : 8000);
    }
}

TEST_F(Download, FtpFileCutShortFails)
{
    const std::string body = payload(9000);
    test_ftp::server::options o;
    o.send_at_most = 5000;
    test_ftp::server server("package.cab", body, o);
    EXPECT_EQ(run(server.url()), CDownloadFile::kFailed);
    EXPECT_FALSE(exists(target_));
    // The 5000 bytes that did arrive stay in the temporary file.
    EXPECT_EQ(read_file(temp_), body.substr(0, 5000));
}

TEST(DownloadNotifier, HandsNotificationsToItsOwnThread)
{
    // The queued notification is delivered by an event loop, which needs the application object.
    gui_application();
    tambra::DownloadNotifier notifier;
    QSignalSpy spy(&notifier, &tambra::DownloadNotifier::notified);
    std::thread worker([&] { notifier.notify(kMessage, kIdBase + 48, 4096); });
    worker.join();
    // Joining the worker runs no event loop here, so the signal is still pending; spy.wait() runs
    // one and lets it through.
    EXPECT_EQ(spy.count(), 0);  // queued, never delivered on the downloading thread
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.at(0).at(0).toUInt(), kMessage);
    EXPECT_EQ(spy.at(0).at(1).toUInt(), kIdBase + 48);
    EXPECT_EQ(spy.at(0).at(2).toLongLong(), 4096);
}

TEST(FollowRedirect, TakesTheTargetOfARedirect)
{
    test_http::server server([](const std::string& head) {
        if (head.rfind("GET /old ", 0) == 0) return reply(302, "", "Location: /new\r\n");
        return reply(200, "here");
    });
    std::string url = server.url("/old");
    // False here means that url was replaced by the redirect's target. The second call meets a
    // plain 200 answer and returns true.
    EXPECT_FALSE(CDownloadFile::FollowRedirect(url, nullptr));
    EXPECT_EQ(url, server.url("/new"));
    EXPECT_TRUE(CDownloadFile::FollowRedirect(url, nullptr));
    std::string ftp = "ftp://127.0.0.1:1/x";
    // An ftp address also gives false, so false alone does not say that a redirect was found.
    EXPECT_FALSE(CDownloadFile::FollowRedirect(ftp, nullptr));
}

TEST(COVInternetSession, HandsRequestStatusesToItsCallback)
{
    test_http::server server([](const std::string&) { return reply(200, "ok"); });
    // The callback lambda captures nothing, so the list it fills has to be static.
    static std::vector<uint32_t> statuses;
    // The 9 is the context value, which the callback receives back with each status.
    tambra::COVInternetSession session("Update Check", 9, tambra::COVInternetSession::kDirect, nullptr, nullptr, 0);
    session.statusCallback = [](uintptr_t context, uint32_t status, const void*, uint32_t) {
        EXPECT_EQ(context, 9u);
        statuses.push_back(status);
        return 0;
    };
    CURL* h = curl_easy_init();
    session.Prepare(h);
    const std::string url = server.url("/check");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // curl_easy_setopt takes variable arguments, so the unary plus is needed to turn the lambda
    // into a plain function pointer. Returning s * n tells curl that all bytes were taken; another
    // count would end the transfer with an error.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    EXPECT_EQ(curl_easy_perform(h), CURLE_OK);
    curl_easy_cleanup(h);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), tambra::COVInternetSession::kRequestSent), statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), tambra::COVInternetSession::kResponseReceived),
              statuses.end());
    EXPECT_EQ(test_http::header(server.requests()[0], "User-Agent"), "Update Check");
}

}  // namespace
