#include "service/media/capture/capture_engine_adapter.h"

#include "service/foundation/net_helpers.h"
#include "service/foundation/startup_objects.h"
#include "service/media/capture/capture_log.h"
#include "platform/test_support.h"
#include "service/protocol/chat_messages.h"
#include "tools/platform_sim/role.h"
#include "tools/platform_sim/scheduler.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <regex>

using namespace quorvex;
using namespace std::chrono_literals;

namespace {

// A UDP port on 127.0.0.1 that nothing holds right now.
uint16_t free_port()
{
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

capture_identity identity()
{
    capture_identity id;
    id.call_id = "C'1";
    id.user = "1001";
    id.domain_name = "corp";
    id.manager_id = "100";
    id.packet_size = 64;
    id.packet_duration = 60;
    return id;
}

// The platform's data-collection server, as the simulator plays it.
struct collector_fixture : ::testing::Test {
    platform_sim::scheduler timer;
    platform_sim::role collector{"collector", "127.0.0.1", free_port(), timer};
    std::atomic<int64_t> clock{1000};

    std::unique_ptr<capture_engine_adapter> adapter(capture_timing timing = {})
    {
        return std::make_unique<capture_engine_adapter>(identity(), ip_from_string("127.0.0.1"), htons(collector.port()),
                                                        timing, [this] { return clock.load(); });
    }

    static std::string rr(int64_t sr_send, int64_t delay)
    {
        std::string p(32, '\0');
        p[0] = 2;
        for (int i = 0; i < 8; ++i) {
            p[8 + i] = static_cast<char>(static_cast<uint64_t>(sr_send) >> (8 * i));
            p[24 + i] = static_cast<char>(static_cast<uint64_t>(delay) >> (8 * i));
        }
        return p;
    }

    static std::string ssr(uint16_t send, uint16_t recv, int64_t jitter_sum, int64_t jitter_count)
    {
        std::string p(24, '\0');
        p[0] = 3;
        p[2] = static_cast<char>(send), p[3] = static_cast<char>(send >> 8);
        p[4] = static_cast<char>(recv), p[5] = static_cast<char>(recv >> 8);
        for (int i = 0; i < 8; ++i) {
            p[8 + i] = static_cast<char>(static_cast<uint64_t>(jitter_sum) >> (8 * i));
            p[16 + i] = static_cast<char>(static_cast<uint64_t>(jitter_count) >> (8 * i));
        }
        return p;
    }
};

capture_ssr_sums ssr_sums(const std::vector<capture_ssr_record>& probes)
{
    capture_ssr_sums sums;
    for (const capture_ssr_record& p : probes) sums.add(p);
    return sums;
}

}  // namespace

// A call with 10 % loss, packets alternating 20 ms early and late, a 2 s hold, two round trips of
// 100 ms and one peer summary: the collector gets the figures worked out by hand.
TEST_F(collector_fixture, ReportsTheFiguresOfACallWithLossDelayAndHold)
{
    auto capture = adapter();
    for (int i = 0; i < 100; ++i) {
        clock = 1000 + 60 * i;
        capture->on_rtp_sent(nullptr, 64);
        if (i % 10 == 9) continue;  // lost
        clock = 1000 + 60 * i + (i % 2 ? 20 : 0);
        capture->on_rtp_received(nullptr, 64);
        if (i == 40) capture->on_rr_received(rr(clock - 150, 50).data(), 32);
        if (i == 70) capture->on_rr_received(rr(clock - 120, 20).data(), 32);
    }
    const std::string summary = ssr(40, 41, 3600, 9);
    capture->on_ssr_received(summary.data(), 24);
    clock = 7000;
    capture->set_hold(1);
    for (int i = 0; i < 10; ++i) {  // not counted while held
        clock = 7000 + 60 * i;
        capture->on_rtp_sent(nullptr, 64);
        capture->on_rtp_received(nullptr, 64);
    }
    clock = 9000;
    capture->set_hold(0);
    for (int i = 0; i < 50; ++i) {
        clock = 9000 + 60 * i;
        capture->on_rtp_sent(nullptr, 64);
        capture->on_rtp_received(nullptr, 64);
    }
    clock = 12000;
    capture.reset();

    const auto got = collector.wait_for({Class_DataCollection, Type_Collect_StatProcess}, 10s);
    ASSERT_TRUE(got);
    const auto* report = got->as<SIPCCMsg_Collect_StatProcess>();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->tableName, "t_net_info");
    EXPECT_EQ(report->text2, "100");
    EXPECT_EQ(report->version, "");
    EXPECT_EQ(report->value1, 1);
    EXPECT_EQ(report->value4, 1);
    EXPECT_EQ(report->value5, 0);
    // Jitter: 80 intervals 20 ms off and 9 across a loss 60 ms off, then 49 on time: sqrt(64400 / 138).
    // Rates over 12000 - 1000 - 2000 ms: 150 packets sent and 140 received of 124 bytes.
    const std::regex expected(
        "call_id,manager_id,corp_name,user_name,pack_bytes,pack_time,record_timestamp,round_trip_time_avg,"
        "client_jitter_avg,client_send_bitrate,client_recv_bitrate,gw_jitter_avg,gw_send_bitrate,gw_recv_bitrate"
        "\\|\\|\\|'C''1','100','corp','1001',64,60,[0-9]{14},100,21,16\\.5333,15\\.4311,400,6\\.33,6\\.505");
    EXPECT_TRUE(std::regex_match(report->recordText, expected)) << report->recordText;

    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(collector.received({Class_DataCollection, Type_Collect_StatProcess}).size(), 1u);
}

TEST_F(collector_fixture, NothingIsReportedForACallUnder10Seconds)
{
    auto capture = adapter();
    for (int i = 0; i < 20; ++i) {
        clock = 1000 + 60 * i;
        capture->on_rtp_sent(nullptr, 64);
        capture->on_rtp_received(nullptr, 64);
    }
    clock = 1000 + 9999;
    capture.reset();
    EXPECT_FALSE(collector.wait_for({Class_DataCollection, Type_Collect_StatProcess}, 1s));
}

// SR probes go into the call's flow through the stream, carrying the capture's clock; once the stream
// lets go of the capture nothing more is sent to it.
TEST_F(collector_fixture, SrProbesGoThroughTheStream)
{
    capture_timing quick;
    quick.first_sr_min_ms = 20;
    quick.sr_min_ms = 40;
    std::mutex m;
    std::condition_variable arrived;
    std::vector<std::string> probes;
    auto capture = adapter(quick);
    clock = 4242;
    capture->set_packet_sink([&](const char* data, int length) {
        const std::lock_guard<std::mutex> hold(m);
        probes.emplace_back(data, static_cast<size_t>(length));
        arrived.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(arrived.wait_for(lock, 10s, [&] { return probes.size() >= 2; }));
        for (const std::string& p : probes) {
            ASSERT_EQ(p.size(), 16u);
            EXPECT_EQ(p.substr(0, 8), std::string("\x01\0\0\0\0\0\0\0", 8));
            EXPECT_EQ(p.substr(8), std::string("\x92\x10\0\0\0\0\0\0", 8));  // 4242
        }
    }
    capture->set_packet_sink(nullptr);
    const size_t before = probes.size();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(probes.size(), before);
}

// Two calls captured at once: each engine wakes its own workers, so each gets its own figures.
TEST_F(collector_fixture, TwoCallsAtOnceKeepTheirOwnFigures)
{
    auto first = adapter();
    auto second = adapter();
    for (int i = 0; i < 200; ++i) {
        clock = 1000 + 60 * i;
        first->on_rtp_received(nullptr, 64);
        clock = 1000 + 60 * i + (i % 2 ? 30 : 0);
        second->on_rtp_received(nullptr, 64);
    }
    clock = 13000;
    CCaptureEngine& a = first->engine();
    CCaptureEngine& b = second->engine();
    const int32_t ka = first->session_key(), kb = second->session_key();
    a.leave_talking(ka);
    b.leave_talking(kb);
    capture_results ra, rb;
    ASSERT_TRUE(a.results(ka, ra));
    ASSERT_TRUE(b.results(kb, rb));
    EXPECT_EQ(ra.jitter_avg, 0u);
    EXPECT_EQ(rb.jitter_avg, 30u);
}

// A call's end while SR probes fall due every millisecond: stopping the engine never waits on the SR
// timer while the timer waits on it. A deadlock ends the program, as its thread cannot be joined.
TEST(CaptureEngine, StopsWhileItsSrTimerRuns)
{
    const int saved_level = g_rtcp_log_file.level;
    g_rtcp_log_file.level = 0;
    capture_timing quick;
    quick.first_sr_min_ms = 1;
    quick.sr_min_ms = 1;
    capture_identity fast = identity();
    fast.packet_size = 100000;  // a bandwidth that leaves the probes at their minimum interval
    fast.packet_duration = 1;
    std::mutex m;
    std::condition_variable ended;
    bool done = false;
    std::thread([&] {
        for (int round = 0; round < 300; ++round) {
            CCaptureEngine engine(quick);
            engine.start();
            std::atomic<int> probes{0};
            engine.create_session(fast, ip_from_string("127.0.0.1"), htons(9), [&](const char*, int) { ++probes; });
            while (probes < 2) std::this_thread::yield();
            engine.stop();
        }
        const std::lock_guard<std::mutex> hold(m);
        done = true;
        ended.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(m);
    if (!ended.wait_for(lock, 60s, [&] { return done; })) {
        std::fprintf(stderr, "capture engine deadlocked in stop\n");
        std::_Exit(1);
    }
    g_rtcp_log_file.level = saved_level;
}

// A full log is replaced by a file of its own, also within the same second.
TEST(CaptureLog, RollOverTakesANewFileEachTime)
{
    test_support::temp_dir folder;
    const int saved_level = g_rtcp_log_file.level;
    g_rtcp_log_file.level = 5;
    rtcp_log_open(folder.path(), "LibCapture");
    std::vector<std::string> paths;
    for (const char* line : {"first", "second", "third"}) {
        rtcp_log_write(line);
        paths.push_back(rtcp_log_path());
        EXPECT_NE(test_support::read_file(paths.back()).find(line), std::string::npos);
        ASSERT_EQ(::truncate(paths.back().c_str(), 6 * 1048576), 0);
    }
    rtcp_log_close();
    g_rtcp_log_file.level = saved_level;
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_NE(paths[1], paths[2]);
    EXPECT_NE(paths[0], paths[2]);
}

// A far end that floods SSR probes: they are summed, and the log takes only the first of them.
TEST(CaptureEngine, SsrFloodIsSummedAndItsLogBounded)
{
    test_support::temp_dir folder;
    CCaptureEngine engine;
    engine.start();
    // A log of its own: the day's log is shared with the other test programs running meanwhile.
    rtcp_log_open(folder.path(), "LibCapture");
    std::string probe(24, '\0');
    probe[0] = 3;
    for (int i = 0; i < 5000; ++i) engine.on_ssr_received(probe.data(), 24);
    const std::string log = test_support::read_file(rtcp_log_path());
    engine.stop();
    rtcp_log_close();
    size_t lines = 0;
    for (size_t at = 0; (at = log.find("收到SSR", at)) != std::string::npos; ++at) ++lines;
    EXPECT_GT(lines, 0u);
    EXPECT_LE(lines, 1000u);
}

TEST(CaptureStatistics, FiguresFromSums)
{
    struct {
        uint16_t send, recv;
        double send_rate, recv_rate;
    } peers[] = {{40, 40, 6.33, 6.44}, {640, 41, 99.2, 6.505}, {0, 42, 0, 6.51}, {1, 1, 0.285, 0.395}, {0, 0, 0, 0}};
    for (const auto& p : peers) {
        const capture_results r = compute_capture_results({}, ssr_sums({{p.send, p.recv, 0, 0}}));
        EXPECT_NEAR(r.peer_send_rate, p.send_rate, 1e-9) << p.send;
        EXPECT_NEAR(r.peer_recv_rate, p.recv_rate, 1e-9) << p.recv;
    }
    capture_sums sums;
    sums.jitter_sum = 3600;
    sums.jitter_count = 9;
    sums.sent_bytes = sums.received_bytes = 1240;
    sums.first_send = sums.first_receive = sums.leave_talking = 5000;  // no time talked
    const capture_results r = compute_capture_results(sums, capture_ssr_sums());
    EXPECT_EQ(r.jitter_avg, 20u);
    EXPECT_EQ(r.send_rate, 0);
    EXPECT_EQ(r.recv_rate, 0);
    EXPECT_EQ(r.peer_jitter_avg, 0u);
    EXPECT_EQ(r.rtt_avg, 0u);
}

// Texts from the network cannot end the quoted value or smuggle escapes into the statement.
TEST(CaptureStatistics, StatementTextsAreQuotedAndKeptToASafeSet)
{
    capture_identity id;
    id.call_id = "a'b\\c";
    id.manager_id = "m;\n--";
    id.domain_name = "公司";
    id.user = std::string("u\xff", 2);
    capture_results r;
    r.record_time_stamp = "20261214010203";
    r.send_rate = std::numeric_limits<double>::infinity();
    r.recv_rate = std::nan("");
    const std::string s = capture_statement(id, r);
    EXPECT_EQ(s.substr(s.find("|||") + 3), "'a''b_c','m__--','公司','u_',0,0,20261214010203,0,0,0,0,0,0,0");
}
