/*
 * Runs rtp_transport over loopback UDP sockets, with a fake engine on one side and loopback peers
 * on the other. Packets given to SendPacket are reframed for each listed destination and read back
 * with the peers' drain. Datagrams the peers send to local_port() either reach the engine through
 * ReceivedRTPPacket or raise refused_datagrams. Receiving runs alongside the test, so a test waits
 * with wait_for or eventually before it judges the outcome. The destination list can be edited
 * without start, but packets need the open socket.
 */
#include "service/media/rtp_transport.h"

#include "loopback_peer.h"
#include "rtp_packet.h"
#include "platform/test_support.h"
#include "service/foundation/ini_file.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace quorvex;

namespace {

using bytes = std::vector<uint8_t>;

// The engine side of one channel: remembers registration and every packet handed back.
class fake_network : public webrtc::VoENetwork {
public:
    int Release() override { return 0; }
    int RegisterExternalTransport(int, webrtc::Transport&) override { return 0; }
    int DeRegisterExternalTransport(int) override { return 0; }
    // Stores a copy of the bytes under the lock, so a test thread in wait_for sees whole packets
    // only.
    int ReceivedRTPPacket(int, const void* data, size_t length) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto* p = static_cast<const uint8_t*>(data);
        received.emplace_back(p, p + length);
        arrived.notify_all();
        return 0;
    }

    // Waits until count packets have come, at most two seconds.
    std::vector<bytes> wait_for(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A timeout is not reported: the caller gets a copy of whatever has come, so the size must
        // be checked. Packets are never removed, which makes count a total since the start of the
        // test and not a number of new arrivals.
        arrived.wait_for(lock, std::chrono::seconds(2), [&] { return received.size() >= count; });
        return received;
    }

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<bytes> received;
};

using media_test::kLoopback;
using media_test::loopback_peer;
using media_test::rtp_packet;

// Polls a condition for at most two seconds.
template <class F>
bool eventually(F condition)
{
    // 200 rounds of 10 ms give the two seconds. The condition runs once more after the loop, so it
    // must be harmless to evaluate repeatedly.
    for (int i = 0; i < 200 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

// Neither ini path is written, so everything except the codec and the framing keeps the default
// that stream_param chooses. The runtime directory points into the temporary folder while the
// object is built.
stream_param params(const char* codec, bool rtp)
{
    test_support::temp_dir dir;
    test_support::scoped_env runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    ini_file ini(dir.path() + "/none.ini", dir.path() + "/none2.ini");
    stream_param p(ini);
    p.cod = find_codec(codec);
    p.rtp = rtp;
    return p;
}

// Writes every kind of callback into one list as "kind:length", so a test can compare the order
// across kinds as well as the sizes.
class recording_capture : public capture_info_adapter {
public:
    void on_rtp_sent(const char*, int length) override { record("sent", length); }
    void on_rtp_received(const char*, int length) override { record("media", length); }
    void on_rr_received(const char*, int length) override { record("rr", length); }
    void on_ssr_received(const char*, int length) override { record("ssr", length); }
    void set_hold(int) override {}

    void record(const char* what, int length)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(std::string(what) + ":" + std::to_string(length));
    }
    std::vector<std::string> take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Moving the vector into the result leaves seen empty, so each take returns only what was
        // recorded since the one before.
        return std::move(seen);
    }
    std::mutex mutex;
    std::vector<std::string> seen;
};

}  // namespace

TEST(RtpTransport, DestinationList)
{
    rtp_transport t(nullptr, 1, params("ILBC", false), {});
    EXPECT_FALSE(t.HasDestination());  // the engine codes nothing for this channel yet
    t.AddSendDestination(1, 10, kDestRecorder);
    EXPECT_TRUE(t.HasDestination());
    t.AddSendDestination(1, 10, kDestRecorder);  // no duplicates
    t.AddSendDestination(2, 20, kDestRecorder);
    t.AddSendDestination(1, 10, kDestSupervisor);
    t.AddSendDestination(3, 30, kDestCall);
    // Address, port and kind together identify an entry: 1:10 counts once as recorder despite two
    // adds, and again as supervisor, giving four with 2:20 and 3:30.
    EXPECT_EQ(t.destinations().size(), 4u);

    t.DelSendDestination(1, 10, kDestSupervisor);
    t.DelSendDestination(9, 9, kDestCall);  // not listed
    EXPECT_EQ(t.destinations().size(), 3u);

    t.AddSendDestination(4, 40, kDestSupervisor);
    t.DelSendDestination(0, 0, kDestAllRecorders);  // every recorder, whatever its address
    EXPECT_EQ(t.destinations(), (std::vector<send_destination>{{3, 30, kDestCall}, {4, 40, kDestSupervisor}}));

    t.DelSendDestination(0, 0, kDestAllCall);
    t.DelSendDestination(0, 0, kDestAllSupervisors);
    EXPECT_FALSE(t.HasDestination());
}

TEST(RtpTransport, SendsEachFramingToEachKind)
{
    fake_network network;
    loopback_peer recorder, supervisor;
    rtp_transport t(&network, 1, params("ILBC", false), {});
    ASSERT_EQ(t.start(), 0);
    EXPECT_EQ(t.start(), -1);
    t.AddSendDestination(kLoopback, recorder.port, kDestRecorder);
    t.AddSendDestination(kLoopback, supervisor.port, kDestSupervisor);

    // 70000 needs three bytes in the counter form, which is why the supervisor's copy is checked
    // up to its third byte.
    const bytes packet = rtp_packet(102, 240 * 70000u, 62);
    // The supervisor was added last and gets 4 + 50 + 2 = 56 bytes; the recorder's send would have
    // given 50.
    EXPECT_EQ(t.SendPacket(1, packet.data(), packet.size()), 56);  // the last send's result

    const auto at_recorder = recorder.drain();
    ASSERT_EQ(at_recorder.size(), 1u);
    EXPECT_EQ(at_recorder[0], bytes(packet.begin() + 12, packet.end()));  // bare 50-byte frame
    const auto at_supervisor = supervisor.drain();
    ASSERT_EQ(at_supervisor.size(), 1u);
    ASSERT_EQ(at_supervisor[0].size(), 56u);
    EXPECT_EQ(at_supervisor[0][0] | at_supervisor[0][1] << 8 | at_supervisor[0][2] << 16, 70000);

    const bytes odd = rtp_packet(102, 0, 40);  // no counter form: goes out unchanged
    t.SendPacket(1, odd.data(), odd.size());
    EXPECT_EQ(recorder.drain(), std::vector<bytes>{odd});
    EXPECT_EQ(t.SendRTCPPacket(1, odd.data(), odd.size()), 0);
    EXPECT_TRUE(supervisor.drain().size() == 1);  // the odd packet only; RTCP never goes out

    EXPECT_EQ(t.stop(), 0);
    EXPECT_EQ(t.stop(), -1);
    EXPECT_EQ(t.SendPacket(1, packet.data(), packet.size()), -1);  // closed socket
}

TEST(RtpTransport, HeartBeatOnceAfterFiftyCallPackets)
{
    fake_network network;
    loopback_peer far_end;
    stream_param p = params("G729", true);
    p.remote_ip = kLoopback;
    p.remote_port = far_end.port;
    const std::vector<char> heart_beat = {'h', 'b'};
    rtp_transport t(&network, rtp_transport::kCallChannel, p, heart_beat);
    ASSERT_EQ(t.start(), 0);
    t.AddSendDestination(p.remote_ip, p.remote_port, kDestCall);

    const bytes packet = rtp_packet(18, 0, 72);
    // Each drain empties the peer's queue, so a count covers only the packets since the previous
    // one: none in 1 to 49, one with packet 50, and none in 51 to 100, which shows that the heart
    // beat does not repeat every fifty.
    for (int i = 1; i <= 100; ++i) {
        t.SendPacket(0, packet.data(), packet.size());
        if (i == 49 || i == 50 || i == 100) {
            const auto got = far_end.drain(i == 49 ? 300 : 100);
            const size_t heart_beats = std::count(got.begin(), got.end(), bytes{'h', 'b'});
            EXPECT_EQ(heart_beats, i == 50 ? 1u : 0u) << i;
        }
    }
    // the recording channel never counts toward it
    rtp_transport rec(&network, 1, p, heart_beat);
    ASSERT_EQ(rec.start(), 0);
    rec.AddSendDestination(p.remote_ip, p.remote_port, kDestRecorder);
    // Sixty packets pass the threshold of fifty, with the same heart beat bytes and remote address
    // as before, so their absence comes from this being a recording channel.
    for (int i = 0; i < 60; ++i) rec.SendPacket(1, packet.data(), packet.size());
    const auto got = far_end.drain();
    EXPECT_EQ(std::count(got.begin(), got.end(), bytes{'h', 'b'}), 0);
}

TEST(RtpTransport, SendDataGoesToTheRemoteAddress)
{
    loopback_peer far_end, other;
    stream_param p = params("G729", true);
    rtp_transport t(nullptr, 0, p, {});
    ASSERT_EQ(t.start(), -1);  // no engine to register with, but the socket is open
    // A zero address and port stand for the remote address, so this fails until one is set. An
    // explicit address overrides it for that send, and the destination list plays no part.
    EXPECT_EQ(t.send_data("x", 1, 0, 0), -1);  // no remote address yet
    t.set_remote_address(kLoopback, far_end.port);
    EXPECT_EQ(t.send_data("dtmf", 4, 0, 0), 4);
    EXPECT_EQ(t.send_data("abc", 3, kLoopback, other.port), 3);
    EXPECT_EQ(far_end.drain(), std::vector<bytes>{bytes({'d', 't', 'm', 'f'})});
    EXPECT_EQ(other.drain(), std::vector<bytes>{bytes({'a', 'b', 'c'})});
}

TEST(RtpTransport, ReceivesOnlyFromTheCallsAddresses)
{
    fake_network network;
    loopback_peer far_end, stranger;
    stream_param p = params("G729", false);
    rtp_transport t(&network, 0, p, {});
    ASSERT_EQ(t.start(), 0);

    bytes counter(64, 0x11);
    counter[0] = 7;  // counter 7
    counter[1] = counter[2] = counter[3] = 0;
    far_end.send_to(counter, t.local_port());  // no address set up yet: refused
    // The refusal must be seen before the address is set; otherwise the first datagram might be
    // judged late and accepted, and both counts below would be off.
    ASSERT_TRUE(eventually([&] { return t.refused_datagrams() == 1; }));
    t.set_remote_address(kLoopback, far_end.port);
    far_end.send_to(counter, t.local_port());
    const auto got = network.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 72u);
    EXPECT_EQ(got[0][1], 18);
    // Byte 7 is the low byte of the RTP timestamp: 7 * 480 = 3360, and 3360 mod 256 = 32.
    EXPECT_EQ(got[0][7], 7 * 480 % 256);
    EXPECT_EQ(t.refused_datagrams(), 1u);

    // the same machine is one address: a second sender there is only refused when the far end is
    // elsewhere, so point the call at another host
    t.set_remote_address(inet_addr("127.0.0.2"), far_end.port);
    stranger.send_to(counter, t.local_port());
    EXPECT_TRUE(eventually([&] { return t.refused_datagrams() == 2; }));
    // The refusal count has already reached 2, so the stranger's datagram has been judged, and the
    // engine still holds just the first packet.
    EXPECT_EQ(network.wait_for(1).size(), 1u);

    // a listed supervisor is a known sender
    t.AddSendDestination(kLoopback, stranger.port, kDestSupervisor);
    stranger.send_to(counter, t.local_port());
    EXPECT_EQ(network.wait_for(2).size(), 2u);
}

TEST(RtpTransport, ReceiveFilterCaptureAndDelivery)
{
    fake_network network;
    loopback_peer far_end;
    stream_param p = params("G729", true);
    p.remote_ip = kLoopback;
    p.remote_port = far_end.port;
    rtp_transport t(&network, 0, p, {});
    auto capture = std::make_shared<recording_capture>();
    t.attach_capture(capture);
    // Were it to replace the first capture, the list checked below would stay empty.
    t.attach_capture(std::make_shared<recording_capture>());  // a second attach is ignored
    ASSERT_EQ(t.start(), 0);

    // The first byte tells the probes apart: 2 is reported as rr and 3 as ssr, while 1 reaches no
    // capture callback.
    bytes rr(32, 0), ssr(24, 0), ignored(32, 0);
    rr[0] = 2;
    ssr[0] = 3;
    ignored[0] = 1;
    const bytes short_packet(63, 0x80);
    const bytes media = rtp_packet(18, 480, 72);
    for (const bytes& d : {short_packet, rr, ssr, ignored, media}) far_end.send_to(d, t.local_port());
    // below 64 bytes nothing reaches the capture or the engine for G.729; datagrams are handled in
    // order, so once the media packet is in, the others have been judged
    EXPECT_EQ(network.wait_for(1), std::vector<bytes>{media});
    // Reading straight after the engine's delivery relies on the capture being told before the
    // engine receives the packet.
    EXPECT_EQ(capture->take(), (std::vector<std::string>{"media:72"}));

    // with a codec that has no size floor the probes are told apart
    stream_param any = p;
    any.cod = find_codec("ILBC");
    fake_network network2;
    rtp_transport t2(&network2, 0, any, {});
    auto capture2 = std::make_shared<recording_capture>();
    t2.attach_capture(capture2);
    ASSERT_EQ(t2.start(), 0);
    for (const bytes& d : {rr, ssr, ignored, media}) far_end.send_to(d, t2.local_port());
    network2.wait_for(4);
    EXPECT_EQ(capture2->take(), (std::vector<std::string>{"rr:32", "ssr:24", "media:72"}));
    t2.detach_capture();
    far_end.send_to(media, t2.local_port());
    network2.wait_for(5);
    // The previous take emptied the list, so this looks only at the packet sent after
    // detach_capture.
    EXPECT_TRUE(capture2->take().empty());
}

TEST(RtpTransport, LearnsTheFramingFromWhatArrives)
{
    fake_network network;
    loopback_peer far_end;
    stream_param p = params("G729", false);
    p.detect_framing = true;
    p.remote_ip = kLoopback;
    p.remote_port = far_end.port;
    rtp_transport t(&network, 0, p, {});
    ASSERT_EQ(t.start(), 0);
    t.AddSendDestination(p.remote_ip, p.remote_port, kDestCall);

    // undecided: four packets as RTP, then five in the counter form
    const bytes packet = rtp_packet(18, 480 * 3, 72);
    // Nine sends cover the first two runs of the undecided pattern. G729 shows which form was used
    // by size alone, 72 bytes for RTP and 64 for the counter form.
    for (int i = 0; i < 9; ++i) t.SendPacket(0, packet.data(), packet.size());
    std::vector<size_t> sizes;
    for (const bytes& d : far_end.drain()) sizes.push_back(d.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{72, 72, 72, 72, 64, 64, 64, 64, 64}));

    // ten RTP packets settle it: RTP believed at once, delivered unchanged
    for (int i = 0; i < 10; ++i) far_end.send_to(rtp_packet(18, 480u * static_cast<uint32_t>(i), 72), t.local_port());
    const auto got = network.wait_for(10);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[0].size(), 72u);
    EXPECT_TRUE(t.rtp());
    sizes.clear();
    // Ten equal sizes are more than either run seen while undecided, four and then five, so they
    // show that the alternation has stopped.
    for (int i = 0; i < 10; ++i) t.SendPacket(0, packet.data(), packet.size());
    for (const bytes& d : far_end.drain()) sizes.push_back(d.size());
    EXPECT_EQ(sizes, std::vector<size_t>(10, 72));
}
