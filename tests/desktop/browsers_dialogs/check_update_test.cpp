// The update check against a stand-in update server on loopback: the answers it can get, the request it
// makes, its failures and the version comparison.

#include "desktop/browsers_dialogs/update_peer.h"

#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Globals.h"
#include "desktop/foundation/ResourceLoader.h"
#include "platform/test_support.h"
#include "service/foundation/file_version.h"
#include "service/foundation/http_get.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using update_test::update_peer;

namespace {

// Runs CCheckUpdate against update_peer, a local HTTP server whose answer and notes each test
// sets, and compares the returned status, the UpdateCheckResult record, the recorded requests and
// the log. The fixture loads the English package, routes the desktop texts through it and points
// the global log folder at a temporary one, so these steps come before any check. A check that
// finds a newer version asks the server twice: first for the answer line, then for the notes. The
// last tests call the version comparison and the version lookup directly and need neither fixture
// nor server.
constexpr const char* kCurrent = "3.0.7.0";
// Expected in place of the server's notes when those are empty or reach 1000 bytes; at 999 bytes
// the server's own text is still used.
constexpr const char* kBuiltInNotes =
    "There is a new version of the agent desktop. Update it now to get the latest improvements and fixes.";

struct CheckUpdate : ::testing::Test {
    void SetUp() override
    {
        const std::string package =
            (std::filesystem::path(ORVANTEL_DESKTOP_RESOURCES_DIR) / ResourceLoader::kEnglishPackage).string();
        // A fatal failure in SetUp keeps the test body from running, so no check is judged against
        // missing texts.
        ASSERT_EQ(ResourceLoader::GetInstance().Load(package), 0);
        SetDesktopTextSource([](const std::string& section, const std::string& key) {
            return ResourceLoader::GetInstance().GetString(section, key);
        });
        // The log folder is a global that outlives this fixture, while the folder belongs to the
        // member logs. TearDown therefore clears it before logs is destroyed.
        g_LogDir = logs.path();
    }
    void TearDown() override { g_LogDir.clear(); }
    std::string log() const { return test_support::read_file(logs.path() + "/" + kGuiLogFile); }

    test_support::temp_dir logs;
    update_peer peer;
};

// A loopback address whose update port is taken but never answers: a connection there is refused.
struct refusing_host {
    // Binds the port but never listens on it, so the kernel refuses each connection while no other
    // process can take the address. An empty host afterwards means that no address was free.
    refusing_host()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The process id spreads parallel runs over different addresses. With id 12345 the second
        // part is 1 + 49 = 50 and the third 1 + 95 = 96; since n stays below 60000 they never pass
        // 240 and 250. A taken address moves n on by 7919, for at most 50 tries.
        for (unsigned n = static_cast<unsigned>(::getpid()) % 60000u, tries = 0; tries < 50; ++tries, n = (n + 7919u) % 60000u) {
            host = "127." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250) + ".201";
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(CCheckUpdate::kPort);
            inet_pton(AF_INET, host.c_str(), &a.sin_addr);
            // Returns with the socket still open: closing it here would free the port, so that is
            // left to the destructor.
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return;
        }
        host.clear();
    }
    ~refusing_host() { ::close(fd); }
    int fd = -1;
    std::string host;
};

std::string repeat(const std::string& piece, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Status 1 is a newer version, 3 a newer one with a force value other than 0, 2 a version that is
// not newer, whatever its force value, and 255 an answer without a usable version. Package and
// reset are still read when only the version is empty.
TEST_F(CheckUpdate, ReadsEachAnswerTheServerCanGive)
{
    struct answer_case {
        const char* what;
        test_http::answer answer;
        std::string notes;
        int32_t status;
        std::string package;
        uint8_t reset;
        std::string whats_new;  // only asked for a newer version
    };
    const std::string fixes = "Fixes for the dial pad.";
    // 600 bytes as UTF-8 but 400 in the platform's code page, where each of these characters takes
    // two. The ascii row shows room for 259 bytes, so 129 characters (258 bytes) fit and the odd
    // byte stays unused instead of holding half a character.
    const std::string long_package = repeat("包", 200);  // 400 platform bytes
    const std::vector<answer_case> cases = {
        {"optional", test_http::reply(200, "ver:3.0.8.0|force:0|size:9|pkg:Tambra_3080.exe|reset:0"), fixes, 1,
         "Tambra_3080.exe", 0, fixes},
        {"forced, settings reset", test_http::reply(200, "ver:3.0.8.0|force:1|size:9|pkg:p.exe|reset:1"), fixes, 3,
         "p.exe", 1, fixes},
        {"four fields, forced", test_http::reply(200, "ver:3.1.0.0|force:2|size:9|pkg:p.exe"), fixes, 3, "p.exe", 0,
         fixes},
        {"more parts than ours", test_http::reply(200, "ver:2.9.9.9.9|force:0|size:9|pkg:p.exe"), fixes, 1, "p.exe",
         0, fixes},
        {"equal as numbers", test_http::reply(200, "ver:3.0.07.0|force:1|size:9|pkg:p.exe|reset:1"), fixes, 2,
         "p.exe", 1, ""},
        {"fewer parts than ours", test_http::reply(200, "ver:3.1|force:1|size:9|pkg:p.exe"), fixes, 2, "p.exe", 0,
         ""},
        {"no label anywhere", test_http::reply(200, "3.0.8.0|1|9|p.exe|1"), fixes, 255, "", 0, ""},
        {"no version", test_http::reply(200, "ver:|force:1|size:9|pkg:p.exe|reset:1"), fixes, 255, "p.exe", 1, ""},
        {"empty answer", test_http::reply(200, ""), fixes, 255, "", 0, ""},
        // Every ":" splits: a value keeps only what comes before its first ":".
        {"colons inside values", test_http::reply(200, "ver:3.0.8.0:beta|force:0:1|size|pkg:C:/p.exe|reset:1:0"),
         fixes, 1, "C", 1, fixes},
        {"notes of 999 bytes", test_http::reply(200, "ver:3.0.8.0|force:0|size:9|pkg:p.exe"), std::string(999, 'n'),
         1, "p.exe", 0, std::string(999, 'n')},
        {"notes of 1000 bytes", test_http::reply(200, "ver:3.0.8.0|force:0|size:9|pkg:p.exe"),
         std::string(1000, 'n'), 1, "p.exe", 0, kBuiltInNotes},
        {"no notes", test_http::reply(200, "ver:3.0.8.0|force:0|size:9|pkg:p.exe"), "", 1, "p.exe", 0,
         kBuiltInNotes},
        // The package name is cut to its buffer in whole characters: 129 of them are 258 bytes.
        {"package longer than its buffer", test_http::reply(200, "ver:3.0.8.0|force:0|size:9|pkg:" + long_package),
         fixes, 1, repeat("包", 129), 0, fixes},
        {"ascii package longer than its buffer",
         test_http::reply(200, "ver:3.0.8.0|force:0|size:9|pkg:" + std::string(300, 'p')), fixes, 1,
         std::string(259, 'p'), 0, fixes},
    };
    for (const answer_case& c : cases) {
        // One server serves all rows, so both its answer and its notes are set again before each
        // check.
        peer.set_query_answer(c.answer);
        peer.set_notes(c.notes);
        // A new record for each row, so that a value left from the row before cannot pass for this
        // one's.
        UpdateCheckResult result;
        EXPECT_EQ(CCheckUpdate::CheckNewVersion(peer.host(), kCurrent, &result), c.status) << c.what;
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.packageName, c.package) << c.what;
        EXPECT_EQ(result.resetRegistry, c.reset) << c.what;
        // The server offers notes even in the rows that are not newer; the empty text expected
        // there shows that they are not taken over.
        EXPECT_EQ(result.whatsNew, c.whats_new) << c.what;
    }
}

TEST_F(CheckUpdate, AsksWithAFormPostAndLogsTheAnswerOnOneLine)
{
    peer.set_query_answer("ver:3.0.8.0|force:0|size:9|pkg:p.exe|reset:0\r\nsecond line");
    peer.set_notes("Notes.");
    UpdateCheckResult result;
    ASSERT_EQ(CCheckUpdate::CheckNewVersion(peer.host(), kCurrent, &result), 1);
    const std::vector<std::string> requests = peer.requests();
    // The query comes first and the notes second. The size is asserted because both are then read
    // by index.
    ASSERT_EQ(requests.size(), 2u);
    const std::string& query = requests[0];
    // Searching backwards from position 0 can only match at the start, so this is a test for the
    // beginning of the request.
    EXPECT_EQ(query.rfind("POST /Tambra_Update_Host/Update HTTP/1.1\r\n", 0), 0u) << query;
    EXPECT_NE(query.find("\r\nUser-Agent: Kalvora\r\n"), std::string::npos) << query;
    EXPECT_NE(query.find("\r\nAccept: */*\r\n"), std::string::npos) << query;
    EXPECT_NE(query.find("\r\nContent-Type:application/x-www-form-urlencoded\r\n"), std::string::npos) << query;
    // Twelve characters: four for the blank line that ends the headers and eight for the form
    // body.
    EXPECT_EQ(query.substr(query.size() - 12), "\r\n\r\nr=update");
    EXPECT_EQ(requests[1].rfind("POST /Tambra_Update_Host/updateFiles/whatnew.txt HTTP/1.1\r\n", 0), 0u);
    // The notes are also fetched with POST, but with an empty body, and the length header must
    // still say so.
    EXPECT_EQ(test_http::header(requests[1], "Content-Length"), "0");

    const std::string text = log();
    // The line break inside the answer is logged as the four characters \r\n, so one answer cannot
    // spread over two log lines.
    EXPECT_NE(text.find(" CCheckUpdate::CheckNewVersion strResult=ver:3.0.8.0|force:0|size:9|pkg:p.exe|reset:0\\r\\n"
                        "second line\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" CCheckUpdate::GetWhatsNew strResult=Notes.\n"), std::string::npos) << text;
}

TEST_F(CheckUpdate, FailuresLeaveTheRecordAsTheCallerSetIt)
{
    // Values that no answer in this test carries, so that any write to the record shows up in the
    // comparison.
    const auto preset = [] {
        UpdateCheckResult r;
        r.packageName = "kept.exe";
        r.whatsNew = "kept";
        r.resetRegistry = 1;
        return r;
    };
    const auto untouched = [](const UpdateCheckResult& r, const char* what) {
        EXPECT_EQ(r.status, 255) << what;
        EXPECT_EQ(r.packageName, "kept.exe") << what;
        EXPECT_EQ(r.whatsNew, "kept") << what;
        EXPECT_EQ(r.resetRegistry, 1) << what;
    };

    const refusing_host refusing;
    ASSERT_FALSE(refusing.host.empty());
    // The host's port is bound without a listener, so this is a refused connection and not a
    // timeout.
    UpdateCheckResult nobody = preset();
    EXPECT_EQ(CCheckUpdate::CheckNewVersion(refusing.host, kCurrent, &nobody), 255);
    untouched(nobody, "no server");

    UpdateCheckResult no_host = preset();
    EXPECT_EQ(CCheckUpdate::CheckNewVersion("", kCurrent, &no_host), 255);
    untouched(no_host, "no host set");
    std::string response = "kept";
    // The lower call tells the same failure by its own code, kNoRequest, and must not clear the
    // caller's response text.
    EXPECT_EQ(CCheckUpdate::HttpPost("", CCheckUpdate::kPort, CCheckUpdate::kQueryPath, "r=update", response),
              CCheckUpdate::kNoRequest);
    EXPECT_EQ(response, "kept");

    // The record is optional for the caller: with null the check reports 255 and writes nothing.
    EXPECT_EQ(CCheckUpdate::CheckNewVersion(peer.host(), kCurrent, nullptr), 255);

    // An error page is no answer, whatever its body says.
    for (const int status : {404, 500, 302}) {
        // The body alone would be a valid forced update with status 3, so 255 can only come from
        // the HTTP status. A redirect counts as a failure too.
        peer.set_query_answer(test_http::reply(status, "ver:3.0.8.0|force:1|size:9|pkg:p.cab|reset:0"));
        UpdateCheckResult error_page = preset();
        EXPECT_EQ(CCheckUpdate::CheckNewVersion(peer.host(), kCurrent, &error_page), 255) << status;
        untouched(error_page, "error status");
    }
    // Asked over HTTPS, a server that speaks only plain HTTP never sees a request it could answer.
    peer.set_query_answer("ver:3.0.8.0|force:0|size:9|pkg:p.cab");
    // Taken before the check and compared after it, because the server's list also holds the
    // requests of the earlier checks.
    const size_t asked = peer.requests().size();
    CCheckUpdate::Cancel give_up{false};
    // Ends the check after 300 ms in case the secure handshake just waits for a server that does
    // not understand it.
    std::thread later([&give_up] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        give_up = true;
    });
    UpdateCheckResult plain = preset();
    EXPECT_EQ(CCheckUpdate::CheckNewVersion(peer.host(), kCurrent, &plain, nullptr, &give_up, true), 255);
    // The thread writes to give_up on this stack, and destroying a thread that is still joinable
    // ends the program, so it is joined before anything can leave the scope.
    later.join();
    untouched(plain, "https to a plain server");
    EXPECT_EQ(peer.requests().size(), asked);

    // An answer longer than the HTTP helper takes is no answer.
    peer.set_query_answer("ver:3.0.8.0|force:0|size:9|pkg:p.exe|" + std::string(quorvex::kHttpGetMaxBody, 'x'));
    // The filler alone has the maximum length, so together with the fields before it the answer is
    // over the limit.
    UpdateCheckResult too_long = preset();
    EXPECT_EQ(CCheckUpdate::CheckNewVersion(peer.host(), kCurrent, &too_long), 255);
    untouched(too_long, "answer too long");

    // A cancelled check ends without waiting for a server that holds its answer.
    peer.set_query_answer("ver:3.0.8.0|force:0|size:9|pkg:p.exe");
    peer.hold();
    // Already set before the call, so the check has to notice it without any change while it runs.
    const CCheckUpdate::Cancel cancel{true};
    UpdateCheckResult cancelled = preset();
    EXPECT_EQ(CCheckUpdate::CheckNewVersion(peer.host(), kCurrent, &cancelled, nullptr, &cancel), 255);
    untouched(cancelled, "cancelled");
    peer.release();
}

TEST(CheckUpdateVersions, NewerByCountedPartsThenNumbers)
{
    struct version_case {
        const char* server;
        const char* current;
        bool newer;
    };
    // The odd rows fit a split that stops at the first empty part: "3..9" counts as the single
    // part 3, so "4" is newer than it. Letters after digits are ignored (7b equals 7), a part
    // without digits counts as 0, and a trailing dot adds no part.
    const std::vector<version_case> cases = {
        {"3.0.8.0", "3.0.7.0", true},     {"3.0.7.0", "3.0.7.0", false},  {"3.0.07.0", "3.0.7.0", false},
        {"3.1", "3.0.7.0", false},        {"3.0.7.0.1", "3.0.7.0", true}, {"2.9.9.9.9", "3.0.7.0", true},
        {"3..9", "3.0.0.0", false},       {"4", "3..9", true},            {"", "", false},
        {"1", "", true},                  {"", "1", false},              {"3.0.6.9", "3.0.7.0", false},
        {"3.0.10.0", "3.0.9.0", true},    {"3.0.7b.0", "3.0.7a.0", false}, {"3.x.0.0", "3.0.0.0", false},
        {"3.0.7.0.", "3.0.7.0", false},   {"99999999999.0", "3.0", true},
    };
    for (const version_case& c : cases)
        EXPECT_EQ(CCheckUpdate::CompareVersion(c.server, c.current), c.newer) << c.server << " against " << c.current;
}

TEST(CheckUpdateVersions, OwnVersionFromTheBuild)
{
    // An empty path asks for the program's own version, and both version names give the build's
    // value. Any other name gives an empty text, and so does a file that carries no version.
    EXPECT_EQ(CCheckUpdate::GetVersionString("", "ProductVersion"), ORVANTEL_FILE_VERSION);
    EXPECT_EQ(CCheckUpdate::GetVersionString("", "FileVersion"), ORVANTEL_FILE_VERSION);
    EXPECT_EQ(CCheckUpdate::GetVersionString("", "Comments"), "");
    test_support::temp_dir dir;
    test_support::write_file(dir.path() + "/plain", "no version here");
    EXPECT_EQ(CCheckUpdate::GetVersionString(dir.path() + "/plain", "ProductVersion"), "");
}

}  // namespace
