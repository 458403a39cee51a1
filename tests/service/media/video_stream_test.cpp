/*
 * Runs video_stream_rtp and RenderExternalRenderer against a mailbox that plays the desktop's
 * video window. Pictures travel through shared-memory rings, while the mailbox carries the
 * announcements about them. A reader has to take the open message first, attach to the ring named
 * in its text, and read that ring when frame messages come in. The fixture sets the runtime folder
 * and the test device before a test body creates a stream. Ports are passed around in network byte
 * order, as local_port() returns them.
 */
#include "service/media/video/video_stream_rtp.h"

#include "platform/share_memory_ring.h"
#include "platform/test_support.h"
#include "platform/window_channel.h"
#include "service/foundation/net_helpers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace quorvex;
using platform::window_channel;
using platform::channel_message;

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 400;

// Returns the best luma PSNR of the decoded picture against test patterns 0 to 399. The test does
// not know which pattern number a received picture was made from, so it tries them in turn and
// keeps the closest. The result never drops below 0, the starting value.
double pattern_psnr(const webrtc::i420_frame& decoded)
{
    std::vector<uint8_t> yuyv;
    webrtc::i420_frame pattern;
    double best = 0;
    for (uint32_t n = 0; n < 400; ++n) {
        webrtc::test_pattern_yuyv(kWidth, kHeight, n, yuyv);
        // YUYV packs two bytes per pixel, so a row of 300 pixels has a stride of 600 bytes.
        webrtc::yuyv_to_i420(yuyv.data(), kWidth * 2, kWidth, kHeight, pattern);
        best = std::max(best, webrtc::luma_psnr(decoded, pattern));
    }
    return best;
}

// The desktop's video window: a mailbox in a private runtime folder.
struct desktop_fixture : ::testing::Test {
    // Member order matters: the folder must exist before XDG_RUNTIME_DIR can point at it, and both
    // variables must be set before the window opens its mailbox. Destruction runs backwards, so
    // the mailbox closes before the folder goes.
    test_support::temp_dir runtime;
    test_support::scoped_env runtime_env{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    test_support::scoped_env device_env{"ORVANTEL_VIDEO_TEST_DEVICE", "1"};
    std::unique_ptr<window_channel> window = window_channel::open(platform::kVideoWindowName);
};

void send_from(const char* address, uint16_t port_network_order)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = ip_from_string(address);
    ::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip_from_string("127.0.0.1");
    to.sin_port = port_network_order;
    // Twelve header bytes (version 2, payload type 125, sequence 1, timestamp 0, SSRC 1), then
    // eight payload bytes: 0x65 and seven zeros filled in by the initialiser.
    const unsigned char rtp[20] = {0x80, 125, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x65};
    ::sendto(s, rtp, sizeof rtp, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(s);
}

}  // namespace

// Two streams call each other on loopback with the synthetic camera; the window hears of every ring
// and frame, and a far-end picture read from its ring is the pattern.
TEST_F(desktop_fixture, TwoStreamsShowEachOthersPicture)
{
    ASSERT_TRUE(window);
    video_stream_rtp a, b;
    ASSERT_EQ(a.init_video_engine(), 0);
    EXPECT_EQ(a.init_video_engine(), -1);  // the first set-up stays
    ASSERT_EQ(b.init_video_engine(), 0);
    const uint32_t loopback = ip_from_string("127.0.0.1");
    // Both engines are set up before either stream opens, because each call needs the other side's
    // local port.
    ASSERT_EQ(a.open_stream(loopback, b.local_port()), 0);
    ASSERT_EQ(b.open_stream(loopback, a.local_port()), 0);

    std::map<std::string, std::unique_ptr<platform::CShareMemoryRing>> remote_rings;
    std::map<uint32_t, int> counts;
    webrtc::i420_frame picture;
    picture.resize(kWidth, kHeight);
    std::vector<uint8_t> slot(platform::kVideoRingSlotSize);
    bool seen = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen && std::chrono::steady_clock::now() < until) {
        const auto m = window->receive(1000);
        if (!m) continue;
        ++counts[m->message];
        if (m->message == platform::kRemoteVideoMessages.open) {
            auto ring = std::make_unique<platform::CShareMemoryRing>();
            ASSERT_EQ(ring->Open(true, platform::kVideoRingSlots, platform::kVideoRingSlotSize, m->text), 0);
            remote_rings[m->text] = std::move(ring);
        }
        if (m->message != platform::kRemoteVideoMessages.frame) continue;
        // The loop does not look at which ring a frame message belongs to, so it drains every ring
        // opened so far until Read returns a negative value. Both streams send the same kind of
        // pattern, so a picture from either will do.
        for (auto& [name, ring] : remote_rings) {
            int32_t got;
            while ((got = ring->Read(slot.data(), platform::kVideoRingSlotSize)) >= 0) {
                ASSERT_EQ(static_cast<size_t>(got), picture.data.size());
                std::copy(slot.begin(), slot.begin() + got, picture.data.begin());
                // Counts frame messages of both streams together. Pictures read before the 21st
                // message are overwritten by later ones, so the quality check does not judge the
                // first pictures after start-up.
                seen = counts[platform::kRemoteVideoMessages.frame] > 20;
            }
        }
    }
    ASSERT_TRUE(seen);
    // With the usual 8-bit formula, 32 dB is a mean squared error of about 41, or roughly 6 grey
    // levels: loose enough for lossy coding, too tight for a wrong picture.
    EXPECT_GT(pattern_psnr(picture), 32.0);
    EXPECT_EQ(counts[platform::kLocalVideoMessages.open], 2);
    EXPECT_EQ(counts[platform::kRemoteVideoMessages.open], 2);
    // Neither stream has been closed yet, so these stop messages belong to the start of a stream,
    // one per stream and side.
    EXPECT_EQ(counts[platform::kLocalVideoMessages.stop], 2);
    EXPECT_EQ(counts[platform::kRemoteVideoMessages.stop], 2);
    EXPECT_EQ(counts[platform::kLocalVideoMessages.size], 2);  // once per stream: the size never changes
    EXPECT_GE(counts[platform::kLocalVideoMessages.frame], 1);

    // A datagram from anywhere but the far end is dropped.
    send_from("127.0.0.2", a.local_port());
    // Delivery is asynchronous, so the counter is polled for up to 10 seconds. receive(10) paces
    // the loop and keeps the mailbox from filling up meanwhile.
    const auto refused_until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (a.refused_datagrams() == 0 && std::chrono::steady_clock::now() < refused_until) window->receive(10);
    EXPECT_EQ(a.refused_datagrams(), 1u);

    // The window keeps reading, as the desktop would, while the stream closes.
    std::atomic<bool> reading{true};
    std::vector<uint32_t> closing;  // the window's thread only, until it is joined
    std::atomic<size_t> closed{0};
    std::thread desktop([&] {
        while (reading) {
            const auto m = window->receive(50);
            // The counter is raised after the push, so a count of 4 means that four entries are in
            // the vector.
            if (m && (m->message == platform::kRemoteVideoMessages.close || m->message == platform::kLocalVideoMessages.close))
                closing.push_back(m->message), ++closed;
        }
    });
    // The other stream stays open here, so the close messages collected below come from this one.
    // After the release a further close_stream returns -1.
    EXPECT_EQ(a.close_stream(), 0);
    a.release_video_engine();
    EXPECT_EQ(a.close_stream(), -1);
    const auto close_until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < close_until && closed < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The thread sees the flag after at most one 50 ms receive. The join must come before closing
    // is read, since the vector has no lock of its own.
    reading = false;
    desktop.join();
    // close_stream's pair, then release's (it closes again).
    const auto& r = platform::kRemoteVideoMessages;
    const auto& l = platform::kLocalVideoMessages;
    EXPECT_EQ(closing, (std::vector<uint32_t>{r.close, l.close, r.close, l.close}));
}

TEST_F(desktop_fixture, WithoutADesktopTheStreamStillRuns)
{
    // Drops the mailbox before the stream is created, so its announcements have no reader; opening
    // must still return 0.
    window.reset();
    video_stream_rtp a;
    ASSERT_EQ(a.init_video_engine(), 0);
    EXPECT_EQ(a.open_stream(ip_from_string("127.0.0.1"), htons(9)), 0);
}

TEST_F(desktop_fixture, WithoutACameraThereIsNoVideo)
{
    test_support::scoped_env no_device("ORVANTEL_VIDEO_TEST_DEVICE", nullptr);
    // The inner variable overrides the fixture's setting, which leaves real hardware as the one
    // source. With a camera present the set-up could succeed, so the test is skipped.
    if (webrtc::capture_devices().size() > 0) GTEST_SKIP() << "this machine has a camera";
    video_stream_rtp a;
    EXPECT_EQ(a.init_video_engine(), -1);
    EXPECT_FALSE(a.initialised());
}

// A full slot's worth is written and one byte more is not; the frame is announced either way, and a
// size is announced once until it changes.
TEST_F(desktop_fixture, RendererRingAndAnnouncements)
{
    // Passing false makes this renderer announce with the remote message set, as the checks below
    // show.
    RenderExternalRenderer renderer(false);
    ASSERT_TRUE(renderer.ring_open());
    const auto open = window->receive(2000);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->message, platform::kRemoteVideoMessages.open);
    EXPECT_EQ(open->lparam, 0);
    EXPECT_EQ(open->text, renderer.ring_name());
    platform::CShareMemoryRing reader;
    ASSERT_EQ(reader.Open(true, platform::kVideoRingSlots, platform::kVideoRingSlotSize, open->text), 0);

    // Four calls give three announcements: 300x400, nothing for the repeat, 400x300, then 300x400
    // again, because only the last size is compared. They go out although the renderer is not
    // enabled yet.
    renderer.FrameSizeChange(300, 400, 1);
    renderer.FrameSizeChange(300, 400, 1);
    renderer.FrameSizeChange(400, 300, 1);
    renderer.FrameSizeChange(300, 400, 1);
    // One byte larger than a slot, so passing size() - 1 fills a slot exactly and size()
    // overshoots it by one.
    std::vector<unsigned char> frame(platform::kVideoRingSlotSize + 1, 7);
    renderer.DeliverFrame(frame.data(), frame.size(), 0, 0, 0, nullptr);  // not enabled: nothing
    renderer.set_enabled(true);
    renderer.DeliverFrame(frame.data(), frame.size() - 1, 0, 0, 0, nullptr);
    renderer.DeliverFrame(frame.data(), frame.size(), 0, 0, 0, nullptr);

    std::vector<uint32_t> messages;
    // Waits up to 2 seconds for the first message, then stops at the first 300 ms of silence, so a
    // surplus message would show up in the list.
    for (auto m = window->receive(2000); m; m = window->receive(300)) messages.push_back(m->message);
    const auto& r = platform::kRemoteVideoMessages;
    EXPECT_EQ(messages, (std::vector<uint32_t>{r.size, r.size, r.size, r.frame, r.frame}));
    std::vector<unsigned char> slot(platform::kVideoRingSlotSize);
    // One picture is in the ring although two frames were announced; the second read returns -1
    // because the ring is empty.
    EXPECT_EQ(reader.Read(slot.data(), platform::kVideoRingSlotSize), platform::kVideoRingSlotSize);
    EXPECT_EQ(reader.Read(slot.data(), platform::kVideoRingSlotSize), -1);
}
