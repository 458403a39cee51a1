#include "service/foundation/messaging/gw_hb_checker.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Rounds of 10 ms: a whole probe takes 400 ms instead of 2 s.
const quorvex::gw_probe_timing kFast{10ms, 40, 10};

const char* const kGatewayAddress = "127.0.0.2";
const char* const kStrangerAddress = "127.0.0.3";
const uint32_t kWan = inet_addr("203.0.113.7");

// The heart beat, written out by hand: class 10, type 50, the empty sender (a block holding its
// lone NUL), address and ports 0, clientType 1, redundancyRate 0, no entries.
const std::string kHeartBeat("\x0A\0\0\0" "\x32\0\0\0" "\x01\0\0\0" "\0" "\0\0\0\0" "\0\0" "\0\0"
                             "\x01\0\0\0" "\0\0\0\0" "\0\0\0\0",
                             33);

const std::string kResponse("\x07\0\0\0" "\xB9\0\0\0" "\x05\0\0\0", 12);

int udp_bound_to(const char* address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr(address);
    bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    return fd;
}

uint16_t port_of(int fd)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    return local.sin_port;
}

// A gateway stand-in on a loopback address. It keeps every datagram it receives and answers the
// n-th (from 1) with what its script gives, from its own address or from a stranger's.
class gateway {
public:
    using script = std::function<std::optional<std::string>(int n)>;

    explicit gateway(script answer, bool answer_as_stranger = false)
        : answer_(std::move(answer)), socket_(udp_bound_to(kGatewayAddress)),
          reply_socket_(answer_as_stranger ? udp_bound_to(kStrangerAddress) : socket_)
    {
        worker_ = std::thread([this] { serve(); });
    }
    ~gateway()
    {
        stop_ = true;
        worker_.join();
        if (reply_socket_ != socket_) ::close(reply_socket_);
        ::close(socket_);
    }

    uint32_t ip() const { return inet_addr(kGatewayAddress); }
    uint16_t port() const { return port_of(socket_); }
    std::vector<std::string> received() const
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{socket_, POLLIN, 0};
            if (poll(&p, 1, 5) != 1) continue;
            char buffer[2048];
            sockaddr_in from{};
            socklen_t from_length = sizeof from;
            const ssize_t n = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
            if (n < 0) continue;
            int count;
            {
                const std::lock_guard<std::mutex> hold(lock_);
                received_.emplace_back(buffer, static_cast<size_t>(n));
                count = static_cast<int>(received_.size());
            }
            if (const std::optional<std::string> reply = answer_(count))
                sendto(reply_socket_, reply->data(), reply->size(), 0, reinterpret_cast<const sockaddr*>(&from), from_length);
        }
    }

    const script answer_;
    const int socket_;
    const int reply_socket_;
    mutable std::mutex lock_;
    std::vector<std::string> received_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

struct outcome {
    bool has_result;
    bool answered;
};

outcome result_of(const quorvex::gw_hb_checker& checker)
{
    outcome o{};
    checker.get_result(kWan, o.has_result, o.answered);
    return o;
}

// Waits for the probe's result, far longer than a probe can take.
outcome wait_for_result(const quorvex::gw_hb_checker& checker)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    outcome o = result_of(checker);
    while (!o.has_result && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        o = result_of(checker);
    }
    return o;
}

std::shared_ptr<quorvex::gw_hb_checker> fast_checker() { return quorvex::gw_hb_checker::create(kFast); }

}  // namespace

TEST(GwHbChecker, HeartBeatResponseTest)
{
    struct response_case {
        const char* name;
        std::string bytes;
        bool answers;
    };
    const response_case cases[] = {
        {"12 bytes holding 185", kResponse, true},
        {"other bytes do not matter", std::string("\xFF\xFF\xFF\xFF" "\xB9\0\0\0" "\xFF\xFF\xFF\xFF", 12), true},
        {"13 bytes", kResponse + '\0', false},
        {"11 bytes", kResponse.substr(0, 11), false},
        {"12 bytes holding 50", std::string("\x0A\0\0\0" "\x32\0\0\0" "\0\0\0\0", 12), false},
        {"185 in network order", std::string("\0\0\0\0" "\0\0\0\xB9" "\0\0\0\0", 12), false},
    };
    for (const response_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quorvex::is_heart_beat_response(c.bytes.data(), c.bytes.size()), c.answers);
    }
}

TEST(GwHbChecker, AnsweringGatewayIsRecordedWithItsLanAddress)
{
    gateway gw([](int) { return kResponse; });
    auto checker = fast_checker();
    EXPECT_FALSE(checker->check(kWan, gw.ip(), gw.port()));

    const outcome o = wait_for_result(*checker);
    EXPECT_TRUE(o.has_result);
    EXPECT_TRUE(o.answered);
    EXPECT_EQ(checker->get_lan_ip(kWan), gw.ip());
    ASSERT_FALSE(gw.received().empty());
    EXPECT_EQ(gw.received().front(), kHeartBeat);
}

TEST(GwHbChecker, OnlyTheThirdHeartBeatIsAnswered)
{
    gateway gw([](int n) -> std::optional<std::string> {
        if (n == 1) return kResponse + '\0';                                 // 13 bytes
        if (n == 2) return std::string("\x0A\0\0\0" "\x32\0\0\0" "\0\0\0\0", 12);  // a heart beat, not its answer
        if (n == 3) return kResponse;
        return std::nullopt;
    });
    auto checker = fast_checker();
    checker->check(kWan, gw.ip(), gw.port());

    const outcome o = wait_for_result(*checker);
    EXPECT_TRUE(o.answered);
    EXPECT_EQ(gw.received().size(), 3u);  // the answer ends the probe before a fourth heart beat
}

TEST(GwHbChecker, AnAnswerFromAnotherAddressIsIgnored)
{
    gateway gw([](int) { return kResponse; }, true);
    auto checker = fast_checker();
    checker->check(kWan, gw.ip(), gw.port());

    const outcome o = wait_for_result(*checker);
    EXPECT_TRUE(o.has_result);
    EXPECT_FALSE(o.answered);
    EXPECT_EQ(gw.received().size(), 4u);
}

TEST(GwHbChecker, SilentGatewayIsProbedAgainOnlyAfterErase)
{
    gateway gw([](int) { return std::nullopt; });
    auto checker = fast_checker();
    ASSERT_FALSE(checker->check(kWan, gw.ip(), gw.port()));

    // While the probe runs there is no result yet.
    const outcome during = result_of(*checker);
    EXPECT_FALSE(during.has_result);
    EXPECT_FALSE(during.answered);
    EXPECT_EQ(checker->get_lan_ip(kWan), 0u);

    const outcome o = wait_for_result(*checker);
    EXPECT_TRUE(o.has_result);
    EXPECT_FALSE(o.answered);
    EXPECT_EQ(checker->get_lan_ip(kWan), gw.ip());  // recorded also when it did not answer
    EXPECT_EQ(gw.received().size(), 4u);

    EXPECT_TRUE(checker->check(kWan, gw.ip(), gw.port()));  // recorded: no new probe

    checker->erase(kWan);
    EXPECT_FALSE(result_of(*checker).has_result);
    EXPECT_FALSE(checker->check(kWan, gw.ip(), gw.port()));
    EXPECT_TRUE(wait_for_result(*checker).has_result);
    EXPECT_EQ(gw.received().size(), 8u);  // four heart beats per probe, none from the refused check

    checker->clear();
    EXPECT_FALSE(result_of(*checker).has_result);
}

TEST(GwHbChecker, ChecksWhileAProbeRunsStartNoOther)
{
    gateway gw([](int) { return std::nullopt; });
    auto checker = fast_checker();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(checker->check(kWan, gw.ip(), gw.port()));
    EXPECT_TRUE(wait_for_result(*checker).has_result);
    EXPECT_EQ(gw.received().size(), 4u) << "the heart beats of one probe";
}

// Waiters hear of the probe's end once, as soon as the answer arrives: one round of a minute would
// hold a waiter for that minute if the probe only looked at the round's end.
TEST(GwHbChecker, WaitersHearOfTheAnswerAtOnce)
{
    gateway gw([](int) { return kResponse; });
    auto checker = quorvex::gw_hb_checker::create({std::chrono::minutes(1), 1, 1});
    ASSERT_FALSE(checker->check(kWan, gw.ip(), gw.port()));
    std::mutex lock;
    std::condition_variable woken;
    std::vector<outcome> heard;
    for (int i = 0; i < 2; ++i) {
        checker->when_done(kWan, [&](bool has_result, bool answered) {
            const std::lock_guard<std::mutex> hold(lock);
            heard.push_back({has_result, answered});
            woken.notify_all();
        });
    }
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(woken.wait_for(hold, 20s, [&] { return heard.size() == 2; }));
    for (const outcome& o : heard) EXPECT_TRUE(o.has_result && o.answered);
}

// With a result recorded, or no probe running, the waiter is told at once on its own thread.
TEST(GwHbChecker, WaitersWithNothingToWaitForAreToldAtOnce)
{
    gateway gw([](int) { return std::nullopt; });
    auto checker = fast_checker();
    std::vector<outcome> heard;
    const auto keep = [&](bool has_result, bool answered) { heard.push_back({has_result, answered}); };
    checker->when_done(kWan, keep);  // never probed
    checker->check(kWan, gw.ip(), gw.port());
    wait_for_result(*checker);
    checker->when_done(kWan, keep);  // probed, unanswered
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[0].has_result);
    EXPECT_TRUE(heard[1].has_result);
    EXPECT_FALSE(heard[1].answered);
}

TEST(GwHbChecker, OneCheckerForTheProcess)
{
    EXPECT_EQ(quorvex::gw_hb_checker::instance(), quorvex::gw_hb_checker::instance());
    EXPECT_NE(quorvex::gw_hb_checker::instance(), nullptr);
}
