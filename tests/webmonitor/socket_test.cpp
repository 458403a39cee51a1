/*
 * Tests the blocking socket and the receiver thread built on it against a peer that sends chosen
 * bytes, stays silent or closes. ReceiveFrame returns the payload length, or separate values for
 * an empty frame and for a failure. CFrameReceiver turns those results into callbacks: one per
 * frame with content, none for a keep-alive, and one when the connection is lost. The receiver
 * works on a socket that is already connected.
 */
#include "tests/webmonitor/tcp_peer.h"
#include "webmonitor/CFrameReceiver.h"
#include "webmonitor/CMonitorSocket.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace vigilox {
namespace {

using webmonitor_test::frame;
using webmonitor_test::gate;
using webmonitor_test::silent_listener;
using webmonitor_test::tcp_peer;
using webmonitor_test::write_all;

constexpr std::chrono::milliseconds kLimit{5000};

TEST(MonitorSocket, ReadsSplitHeadersLargeFramesAndKeepAlives)
{
    tcp_peer peer;
    const std::string big(40000, 'x');
    peer.serve([&](int fd) {
        const std::string first = frame("<a/>");
        // Sends half of the four-byte header and pauses, so the reader has to collect a header
        // that arrives in pieces.
        write_all(fd, first.substr(0, 2));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        write_all(fd, first.substr(2));
        write_all(fd, frame(""));
        write_all(fd, frame(big));
    });
    CMonitorSocket socket;
    ASSERT_TRUE(socket.Connect("127.0.0.1", peer.port(), kLimit));
    std::vector<char> buffer(1024);
    ASSERT_EQ(socket.ReceiveFrame(buffer), 4);
    // Building the string without a length relies on the zero byte that ReceiveFrame puts after
    // the payload.
    EXPECT_EQ(std::string(buffer.data()), "<a/>");
    EXPECT_EQ(socket.ReceiveFrame(buffer), CMonitorSocket::kEmptyFrame);
    ASSERT_EQ(socket.ReceiveFrame(buffer), 40000);
    // The buffer grew from 1024 to the payload plus that closing zero.
    EXPECT_EQ(buffer.size(), 40001u);
    EXPECT_EQ(std::string(buffer.data()), big);
    EXPECT_EQ(socket.ReceiveFrame(buffer), CMonitorSocket::kFailed);  // closed
}

TEST(MonitorSocket, RefusesNamesAndOversizedFrames)
{
    tcp_peer peer;
    // Read low byte first, this header announces 2147483647 bytes, and no payload follows it.
    peer.serve([](int fd) { write_all(fd, std::string("\xFF\xFF\xFF\x7F", 4)); });
    CMonitorSocket socket;
    // The peer accepts one connection, so the refused name must not use it up before the real
    // attempt.
    EXPECT_FALSE(socket.Connect("localhost", peer.port(), kLimit));
    ASSERT_TRUE(socket.Connect("127.0.0.1", peer.port(), kLimit));
    std::vector<char> buffer(16);
    EXPECT_EQ(socket.ReceiveFrame(buffer), CMonitorSocket::kFailed);
    EXPECT_EQ(buffer.size(), 16u);  // nothing allocated for it
}

TEST(MonitorSocket, APeerThatDoesNotAcceptCountsAsRefusedAndTheSocketConnectsAfterwards)
{
    silent_listener silent;
    tcp_peer peer;
    peer.serve([](int fd) { write_all(fd, frame("<a/>")); });
    CMonitorSocket socket;
    const auto start = CMonitorSocket::clock::now();
    EXPECT_FALSE(socket.Connect("127.0.0.1", silent.port(), std::chrono::milliseconds(200)));
    // Given up at the limit, not after the system's minutes of retries.
    EXPECT_LT(CMonitorSocket::clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(socket.connected());
    ASSERT_TRUE(socket.Connect("127.0.0.1", peer.port(), kLimit));
    std::vector<char> buffer(16);
    EXPECT_EQ(socket.ReceiveFrame(buffer), 4);
}

TEST(MonitorSocket, DeadlinePassesOnASilentPeer)
{
    tcp_peer peer;
    gate quiet;
    peer.serve([&](int) { quiet.wait(); });
    CMonitorSocket socket;
    ASSERT_TRUE(socket.Connect("127.0.0.1", peer.port(), kLimit));
    std::vector<char> buffer(16);
    // The deadline is a point in time, not a duration. Passing it gives the same result as a
    // closed connection.
    EXPECT_EQ(socket.ReceiveFrame(buffer, CMonitorSocket::clock::now() + std::chrono::milliseconds(50)),
              CMonitorSocket::kFailed);
}

TEST(FrameReceiver, DeliversFramesSkipsKeepAlivesAndReportsTheLossOnce)
{
    tcp_peer peer;
    peer.serve([](int fd) {
        write_all(fd, frame("one") + frame("") + frame("two"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    CMonitorSocket socket;
    ASSERT_TRUE(socket.Connect("127.0.0.1", peer.port(), kLimit));
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> frames;
    int losses = 0;
    CFrameReceiver receiver(
        socket,
        [&](std::string f) {
            // The callbacks run on the receiver's thread, so the lists and counters shared with
            // the test need the lock.
            std::lock_guard<std::mutex> lock(m);
            frames.push_back(f);
        },
        [&] {
            std::lock_guard<std::mutex> lock(m);
            ++losses;
            cv.notify_all();
        });
    ASSERT_TRUE(receiver.Start());
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return losses > 0; }));
    // Released before Stop, which waits for the thread to end: a callback still wanting the lock
    // would otherwise block both sides. After Stop the thread is gone and the values can be read
    // without it.
    lock.unlock();
    peer.join();
    receiver.Stop();
    EXPECT_EQ(frames, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(losses, 1);
    EXPECT_FALSE(receiver.IsRunning());
}

TEST(FrameReceiver, StopsOnASilentConnectionWithoutKillingTheThread)
{
    tcp_peer peer;
    gate quiet;
    peer.serve([&](int) { quiet.wait(); });
    CMonitorSocket socket;
    ASSERT_TRUE(socket.Connect("127.0.0.1", peer.port(), kLimit));
    int losses = 0;
    CFrameReceiver receiver(socket, [](std::string) {}, [&] { ++losses; });
    ASSERT_TRUE(receiver.Start());
    receiver.Stop();  // returns once the thread has ended by itself
    EXPECT_FALSE(receiver.IsRunning());
    // A stop asked for by the owner is not a loss, so the loss callback stays silent.
    EXPECT_EQ(losses, 0);
}

}  // namespace
}  // namespace vigilox
