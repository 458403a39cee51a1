/*
 * Runs the switch query of OssSetting against a loopback HTTP server and checks the flags it
 * leaves. Each test calls StartQuery, then JoinQueries, and only then reads the fields or the
 * requests the server recorded. The three switches start on and fetched starts false; an accepted
 * answer sets all four, a failed one changes none.
 */
#include "desktop/foundation/OssSetting.h"

#include "loopback_http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using tambra::OssSetting;
using test_http::reply;

std::string answer_with(const std::string& msg, const std::string& data)
{
    // msg is put in quotes but data goes in raw, so a case can pass an object, an array or broken
    // JSON.
    return "{\"msg\": \"" + msg + "\", \"data\": " + data + "}";
}

const std::string kAllOn =
    R"({"phonechannel": {"switch": 1}, "package": {"switch": 1, "config": "OSS0000005"}, "videochannel": {"switch": 1}})";

struct flags {
    bool phone, package, video, fetched;
    bool operator==(const flags& o) const
    {
        return phone == o.phone && package == o.package && video == o.video && fetched == o.fetched;
    }
};

flags query_with(const std::string& body)
{
    // The handler runs on the server's thread and holds body by reference; that works because the
    // server is destroyed before the caller's string. A repeated attempt gets the same answer.
    test_http::server server([&](const std::string&) { return reply(200, body); });
    OssSetting oss;
    oss.StartQuery(server.url("/oss"), "m1");
    // The fields are read only after the join, when the query can no longer write them.
    oss.JoinQueries();
    return flags{oss.phoneChannel, oss.package, oss.videoChannel, oss.fetched};
}

TEST(OssSetting, AnswersAndTheSwitchesTheySet)
{
    const flags defaults{true, true, true, false};
    // The package switch needs both switch 1 and config "OSS0000005", while a videochannel switch
    // of 2 still counts as on. Answers are taken whole or not at all: where videochannel is
    // missing, the valid phonechannel 0 before it has no effect either. A switch given as "0" or
    // 0.0 also fails the answer.
    const std::vector<std::pair<std::string, flags>> cases = {
        {answer_with("OK", kAllOn), {true, true, true, true}},
        {answer_with("OK", R"({"phonechannel": {"switch": 0}, "package": {"switch": 1, "config": "OSS0000004"},
                             "videochannel": {"switch": 2}})"),
         {false, false, true, true}},
        {answer_with("OK", R"({"phonechannel": {"switch": 1}, "package": {"switch": 0, "config": "OSS0000005"},
                             /* comments are allowed */ "videochannel": {"switch": 0}})"),
         {true, false, false, true}},
        // attempts that fail leave the defaults
        {answer_with("ok", kAllOn), defaults},
        {answer_with("OK", R"({"phonechannel": {"switch": 0}, "package": {"switch": 0, "config": "x"}})"), defaults},
        {answer_with("OK", R"({"phonechannel": {"switch": "0"}, "package": {"switch": 0, "config": "x"},
                             "videochannel": {"switch": 0}})"),
         defaults},
        {answer_with("OK", R"({"phonechannel": {"switch": 0.0}, "package": {"switch": 0, "config": "x"},
                             "videochannel": {"switch": 0}})"),
         defaults},
        {answer_with("OK", R"({"phonechannel": {"switch": 0}, "package": {"switch": 0},
                             "videochannel": {"switch": 0}})"),
         defaults},
        {answer_with("OK", "[]"), defaults},
        {"not json", defaults},
        {"", defaults},
        {std::string(1000, '[') + std::string(1000, ']'), defaults},  // nested past any depth, within the size
        {std::string(70000, '['), defaults},  // past the answer's size limit, and nested past any depth
    };
    for (const auto& [body, expected] : cases) {
        // Cut to 200 characters, since one body is 70000 long.
        SCOPED_TRACE(body.substr(0, 200));
        EXPECT_TRUE(query_with(body) == expected);
    }
}

TEST(OssSetting, RequestCarriesTheManagerIdAndTheSwitchList)
{
    test_http::server server([](const std::string&) { return reply(200, answer_with("OK", kAllOn)); });
    OssSetting oss;
    oss.StartQuery(server.url("/switch.do"), "mgr 7&x=1");
    oss.JoinQueries();
    // One accepted answer ends the query, so there is no second attempt.
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string line = server.requests()[0].substr(0, server.requests()[0].find("\r\n"));
    // The space, "&" and "=" in the id must arrive escaped, or "x=1" would become a parameter of
    // its own. A find result of 0 means the line begins with this text; the rest of the switch
    // list is left open.
    EXPECT_EQ(line.find("GET /switch.do?actiontype=switch&mid=mgr%207%26x%3D1&switchdata=%20%5B%7B%22switch%22"), 0u)
        << line;
    EXPECT_TRUE(oss.fetched);
}

// The web service holds its answer: two attempts of 1.5 s each, and no third.
TEST(OssSetting, TwoTimeOutsLeaveTheDefaults)
{
    test_http::server server([](const std::string&) {
        test_http::answer a;
        // No bytes are sent and the connection stays open, so it is the client's own time-out that
        // ends each attempt.
        a.hold_open = true;
        return a;
    });
    OssSetting oss;
    const auto start = std::chrono::steady_clock::now();
    oss.StartQuery(server.url("/oss"), "m1");
    oss.JoinQueries();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * OssSetting::kAttemptTimeoutMs));
    EXPECT_FALSE(oss.fetched);
    EXPECT_TRUE(oss.phoneChannel && oss.package && oss.videoChannel);
    // The server records a request before it calls the handler, so attempts that got no answer are
    // counted too.
    EXPECT_EQ(server.requests().size(), 2u);
}

// Without a web base (no business site configured) nothing is asked.
TEST(OssSetting, NoBaseAddressNoQuery)
{
    OssSetting oss;
    oss.StartQuery("", "m1");
    oss.JoinQueries();
    EXPECT_FALSE(oss.fetched);
    EXPECT_TRUE(oss.phoneChannel && oss.package && oss.videoChannel);
}

}  // namespace
