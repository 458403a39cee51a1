/*
 * Exercises TCPSocket against a real loopback peer: connecting, sending, receiving, closing,
 * timing out and being destroyed. Most cases open a listener, give the socket callbacks from a
 * recorder, connect, accept the far end, and then compare what the peer read and which codes were
 * reported. Callbacks may run while the test thread goes on, so the recorder guards its data with
 * a mutex and waits with a time limit. Code 0 reports a connection made; -1 reports a refusal, a
 * time-out or a close.
 */
#include "service/foundation/public/TCPSocket.h"

#include "service/foundation/public/log_capture.h"
#include "service/foundation/public/tcp_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tcp_test::kLoopback;

// What a socket reported, with waits for it.
class recorder {
public:
    // The callback captures this, so the recorder must outlive the socket that holds it. The tests
    // declare the recorder before the socket, which is therefore destroyed first.
    TCPSocket::connect_callback on_connect()
    {
        return [this](int code) {
            const std::lock_guard<std::mutex> lock(mutex_);
            codes_.push_back(code);
            changed_.notify_all();
        };
    }
    TCPSocket::receive_callback on_receive()
    {
        return [this](const char* data, int length, uint32_t ip, uint16_t port) {
            const std::lock_guard<std::mutex> lock(mutex_);
            received_.append(data, static_cast<size_t>(length));
            from_ip_ = ip;
            from_port_ = port;
            changed_.notify_all();
        };
    }

    // Waits until at_least codes are in, then returns the whole list, so a comparison also catches
    // extra codes that have already come. When the time runs out it returns what there is, and the
    // caller's comparison fails instead of the test hanging.
    std::vector<int> codes(size_t at_least, std::chrono::milliseconds within = 3000ms)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, within, [&] { return codes_.size() >= at_least; });
        return codes_;
    }
    std::string received(size_t at_least)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, 3000ms, [&] { return received_.size() >= at_least; });
        return received_;
    }
    // Reads without the mutex, so call it after received() has returned the awaited bytes: the
    // callback stores the sender under the same lock as those bytes.
    uint32_t from_ip() const { return from_ip_; }
    uint16_t from_port() const { return from_port_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> codes_;
    std::string received_;
    uint32_t from_ip_ = 0;
    uint16_t from_port_ = 0;
};

TEST(TCPSocket, CarriesBytesBothWaysOnceConnected)
{
    tcp_test::tcp_listener listener;
    recorder events;
    TCPSocket socket;
    socket.set_receive_callback(events.on_receive());

    EXPECT_FALSE(socket.send("early", 5)) << "nothing is queued while idle";
    socket.connect(kLoopback, listener.port(), events.on_connect());
    EXPECT_TRUE(socket.send("hello", 5)) << "queued while connecting, sent once connected";

    tcp_test::tcp_conn peer = listener.accept();
    ASSERT_TRUE(peer.valid());
    EXPECT_EQ(peer.read(5), "hello");
    EXPECT_EQ(events.codes(1), std::vector<int>{0});
    EXPECT_EQ(socket.state(), TCPSocket::connected);

    bool second_called = false;
    // Nothing listens on this port, so if the second connect took effect, the next send could not
    // reach the peer.
    socket.connect(kLoopback, tcp_test::closed_port(), [&](int) { second_called = true; });
    EXPECT_TRUE(socket.send(" again", 6));
    EXPECT_EQ(peer.read(6), " again") << "a connect while connected is ignored";

    ASSERT_TRUE(peer.write("world"));
    EXPECT_EQ(events.received(5), "world");
    EXPECT_EQ(events.from_ip(), kLoopback);
    EXPECT_EQ(events.from_port(), listener.port());
    EXPECT_FALSE(second_called);
}

TEST(TCPSocket, RefusedConnectIsReportedAsFailure)
{
    recorder events;
    TCPSocket socket;
    socket.set_receive_callback(events.on_receive());
    socket.connect(kLoopback, tcp_test::closed_port(), events.on_connect());
    EXPECT_EQ(events.codes(1), std::vector<int>{-1});
    EXPECT_EQ(socket.state(), TCPSocket::idle);
}

TEST(TCPSocket, PeerThatClosesIsReportedAndAReconnectWorks)
{
    tcp_test::tcp_listener listener;
    recorder events;
    TCPSocket socket;
    socket.set_receive_callback(events.on_receive());

    socket.connect(kLoopback, listener.port(), events.on_connect());
    tcp_test::tcp_conn peer = listener.accept();
    ASSERT_EQ(events.codes(1), std::vector<int>{0});
    peer.close();
    // Codes pile up over the socket's life: the 0 from the connect stays in front and the close
    // adds -1.
    EXPECT_EQ(events.codes(2), (std::vector<int>{0, -1}));
    EXPECT_EQ(socket.state(), TCPSocket::idle);
    EXPECT_FALSE(socket.send("x", 1));

    socket.connect(kLoopback, listener.port(), events.on_connect());
    tcp_test::tcp_conn second = listener.accept();
    ASSERT_TRUE(second.valid());
    EXPECT_EQ(events.codes(3), (std::vector<int>{0, -1, 0}));
    ASSERT_TRUE(socket.send("again", 5));
    EXPECT_EQ(second.read(5), "again");
}

TEST(TCPSocket, ReceiveCallbackMayCloseTheSocket)
{
    tcp_test::tcp_listener listener;
    recorder events;
    TCPSocket socket;
    // Calls back into the socket from its own callback, which would deadlock if a non-recursive
    // socket lock were held around the call.
    socket.set_receive_callback([&](const char*, int, uint32_t, uint16_t) { socket.close(-1); });
    socket.connect(kLoopback, listener.port(), events.on_connect());
    tcp_test::tcp_conn peer = listener.accept();
    ASSERT_EQ(events.codes(1), std::vector<int>{0});

    ASSERT_TRUE(peer.write("bye"));
    EXPECT_EQ(events.codes(2), (std::vector<int>{0, -1}));
    EXPECT_TRUE(peer.peer_closed());
}

// A receive callback that waits for the caller's own lock while the caller, holding it, sends.
TEST(TCPSocket, CallbacksRunWithoutTheSocketLock)
{
    tcp_test::tcp_listener listener;
    recorder events;
    TCPSocket socket;
    std::mutex loop_lock;
    std::atomic<bool> in_callback{false};
    std::atomic<bool> got_loop_lock{false};
    socket.set_receive_callback([&](const char*, int, uint32_t, uint16_t) {
        in_callback = true;
        // Without a deadlock this comes at once. Polled: the thread sanitizer cannot follow a timed lock.
        for (const auto end = std::chrono::steady_clock::now() + 2000ms; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(1ms)) {
            // The continue still runs the loop's step, the 1 ms sleep, so a failed try does not
            // spin.
            if (!loop_lock.try_lock()) continue;
            got_loop_lock = true;
            loop_lock.unlock();
            break;
        }
    });
    socket.connect(kLoopback, listener.port(), events.on_connect());
    tcp_test::tcp_conn peer = listener.accept();
    ASSERT_EQ(events.codes(1), std::vector<int>{0});

    {
        // Held from before the peer writes until send() returns, so the callback cannot get the
        // lock while send() runs.
        const std::lock_guard<std::mutex> hold(loop_lock);
        ASSERT_TRUE(peer.write("x"));
        while (!in_callback) std::this_thread::sleep_for(1ms);
        // If the socket kept its own lock during callbacks, this call would block until the
        // callback gave up after 2000 ms, and got_loop_lock would stay false.
        EXPECT_TRUE(socket.send("reply", 5));
    }
    EXPECT_EQ(peer.read(5), "reply");
    // The flag is read only after shutdown(), because the callback may still be between two polls
    // when the reply reaches the peer.
    socket.shutdown();
    EXPECT_TRUE(got_loop_lock) << "the callback waited on a caller that waited on the socket";
}

// Backlog 0 with one connection waiting: the listener drops further handshakes.
struct full_listener {
    // Nothing ever accepts from this listener, so the place a filler takes in its queue stays
    // taken while this object lives.
    full_listener()
    {
        for (TCPSocket& filler : fillers) filler.connect(kLoopback, listener.port(), [](int) {});
    }
    tcp_test::tcp_listener listener{0};
    // Declared after the listener, so the fillers are destroyed while it is still open. Building
    // the vector by count needs no copy or move of a TCPSocket.
    std::vector<TCPSocket> fillers = std::vector<TCPSocket>(2);
};

TEST(TCPSocket, ConnectThatNeverCompletesTimesOut)
{
    full_listener full;
    const tcp_test::tcp_listener& listener = full.listener;

    recorder events;
    // The socket's limit of 200 ms is far below the 5000 ms allowed for the code to arrive, so a
    // slow machine does not fail the test.
    TCPSocket socket(200ms);
    socket.set_receive_callback(events.on_receive());
    socket.connect(kLoopback, listener.port(), events.on_connect());
    EXPECT_EQ(events.codes(1, 5000ms), std::vector<int>{-1});
}

// Frames queue while the connect is under way, up to the bound; then the sender hears of it.
TEST(TCPSocket, SendQueueIsBounded)
{
    full_listener full;
    TCPSocket socket;
    socket.connect(kLoopback, full.listener.port(), [](int) {});
    const log_capture log;
    const std::string frame(2000, 'f');
    size_t queued = 0;
    // Stops when less than one whole frame of room is left. With a bound of 5000, for example, two
    // frames would be queued, the third refused, and a last one of 1000 bytes accepted.
    while (queued + frame.size() <= TCPSocket::kMaxQueued) {
        ASSERT_TRUE(socket.send(frame.data(), static_cast<int>(frame.size())));
        queued += frame.size();
    }
    EXPECT_FALSE(socket.send(frame.data(), static_cast<int>(frame.size())));
    EXPECT_NE(log.lines().find("send queue full"), std::string::npos);
    // This fits only if the refused frame left nothing behind in the queue.
    EXPECT_TRUE(socket.send(frame.data(), static_cast<int>(TCPSocket::kMaxQueued - queued))) << "what still fits";
}

TEST(TCPSocket, DestructionReportsNothing)
{
    tcp_test::tcp_listener listener;
    recorder events;
    {
        TCPSocket socket;
        socket.set_receive_callback(events.on_receive());
        socket.connect(kLoopback, listener.port(), events.on_connect());
        ASSERT_EQ(events.codes(1), std::vector<int>{0});
    }
    // Waits for a second code that must not come, so a passing run spends the full 100 ms here.
    EXPECT_EQ(events.codes(2, 100ms), std::vector<int>{0});
}

}  // namespace
