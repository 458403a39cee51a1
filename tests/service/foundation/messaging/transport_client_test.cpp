/*
 * Checks transport_client on its two roads: reliable UDP straight to a peer, and framed TCP
 * through a proxy once one is connected. Two clients talk over loopback while the test plays the
 * proxy on a listener and reads or writes raw frames. Messages arrive on other threads, so
 * callbacks push into inboxes and code lists on which the tests wait with a time limit. The later
 * tests cover lifetime: replacing a callback, or releasing a client, while a callback or the proxy
 * worker is running, and messages that arrive during creation.
 */
#include "service/foundation/messaging/transport_client.h"

#include "service/foundation/messaging/transport_support.h"
#include "service/foundation/public/log_capture.h"
#include "service/foundation/public/tcp_peer.h"
#include "service/protocol/heartbeat_messages.h"
#include "support/thread_count.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <cstring>
#include <thread>

namespace {

using namespace quorvex;
using namespace transport_test;

// This address is never contacted; it travels inside proxy frame headers, as destination on the
// way out and as source on the way in.
const uint32_t kServer = inet_addr("10.9.8.7");
const uint16_t kServerPort = htons(4321);

// Builds what the proxy sends to a client. Address and port are copied as they are, so they must
// be in network order; bytes 14 and 15 stay zero and the length is little-endian. The magic must
// have at least 8 characters, and a test passes a wrong one to get a broken frame.
std::string frame(const std::string& payload, uint32_t ip = kServer, uint16_t port = kServerPort,
                  const char* magic = "proxyrsp")
{
    std::string f(20, '\0');
    std::memcpy(&f[0], magic, 8);
    std::memcpy(&f[8], &ip, 4);
    std::memcpy(&f[12], &port, 2);
    const uint32_t length = static_cast<uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) f[16 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return f + payload;
}

struct sent_frame {
    std::string magic;
    uint32_t ip = 0;
    uint16_t port = 0;
    std::string payload;
};

sent_frame read_frame(const tcp_test::tcp_conn& proxy)
{
    sent_frame f;
    const std::string header = proxy.read(20);
    // A short header means the connection ended or the read gave up. The default frame with its
    // empty magic then fails the caller's comparison, and the fixed offsets below are not read
    // from a string that is too short.
    if (header.size() < 20) return f;
    f.magic = header.substr(0, 8);
    std::memcpy(&f.ip, &header[8], 4);
    std::memcpy(&f.port, &header[12], 2);
    uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(header[16 + i]);
    f.payload = proxy.read(length);
    return f;
}

// The callback holds a reference to the inbox, so the inbox must outlive the client or the
// callback must be removed first.
transport_client::receive_callback into(inbox& box)
{
    return [&box](const std::shared_ptr<transport_client>&, int32_t msg_class, int32_t msg_type,
                  std::unique_ptr<char[]> data, int32_t length, uint32_t ip, uint16_t port) {
        box.push(msg_class, msg_type, std::move(data), length, ip, port);
    };
}

// Log lines come from other threads, so the text is polled for every 5 ms, for up to 3 seconds.
bool log_shows(const log_capture& log, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + 3000ms;
    while (log.lines().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Collects the codes of a proxy connection, which the tests expect to be 0 once connected and -1
// once it closes. The callback runs on another thread and keeps a pointer to this object, so the
// object must outlive the client.
class connect_codes {
public:
    transport_client::connect_callback callback()
    {
        return [this](int code) {
            const std::lock_guard<std::mutex> lock(mutex_);
            codes_.push_back(code);
            changed_.notify_all();
        };
    }
    // Returns every code since the last clear(), not just n of them. After a timeout the list is
    // shorter than n, so callers compare the whole list.
    std::vector<int> wait(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, 3000ms, [&] { return codes_.size() >= n; });
        return codes_;
    }
    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        codes_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> codes_;
};

class TransportClient : public ::testing::Test {
protected:
    TransportClient()
    {
        client->set_callback(into(client_box));
        peer->set_callback(into(peer_box));
    }
    ~TransportClient() override
    {
        // A test may have released its client already, hence the null check. Removing the
        // callbacks first means that no delivery reaches the inboxes while the fixture is being
        // taken down.
        for (const std::shared_ptr<transport_client>& c : {client, peer})
            if (c) c->set_callback(nullptr);
    }

    uint16_t client_port() const { return net_port(client->local_port()); }
    uint16_t peer_port() const { return net_port(peer->local_port()); }

    // Expects the code list to be empty at the start, because it compares the whole list with a
    // single 0. A test that connects again has to clear the codes before.
    tcp_test::tcp_conn connect_proxy()
    {
        client->connect_tcp_proxy(kLoopback, proxy.port(), codes.callback());
        tcp_test::tcp_conn conn = proxy.accept();
        EXPECT_EQ(codes.wait(1), std::vector<int>{0});
        EXPECT_TRUE(client->proxy_connected());
        return conn;
    }

    // What the clients report into is declared first, so that the clients go first.
    log_capture log;
    inbox client_box;
    inbox peer_box;
    connect_codes codes;
    tcp_test::tcp_listener proxy;
    // Port 0 asks for no fixed port, so tests learn the actual one from local_port(). That value
    // goes through net_port, since send() is given ports in network order.
    std::shared_ptr<transport_client> client = transport_client::create(0, true, "agent", link_scope::network);
    std::shared_ptr<transport_client> peer = transport_client::create(0, true, "iface", link_scope::loopback);
};

TEST_F(TransportClient, MessagesGoByReliableUdpWithoutAProxy)
{
    // The send below must still arrive with the client's own port as its source, which shows that
    // setting a UDP proxy does not reroute messages.
    client->set_udp_proxy(inet_addr("127.0.0.9"), htons(9999));  // names a relay, sends nothing through it
    const auto message = sized_message(1200, 7);
    EXPECT_TRUE(client->send(kLoopback, peer_port(), false, kUnlimited, message));
    const std::string raw = encoded(*sized_message(900, 8));
    EXPECT_TRUE(peer->send_raw(raw.data(), static_cast<int32_t>(raw.size()), kLoopback, client_port()));

    const std::vector<received> at_peer = peer_box.wait(1);
    ASSERT_EQ(at_peer.size(), 1u);
    EXPECT_EQ(at_peer[0].msg_type, 7);
    EXPECT_EQ(at_peer[0].bytes, encoded(*message));
    EXPECT_EQ(at_peer[0].port, client_port());

    const std::vector<received> at_client = client_box.wait(1);
    ASSERT_EQ(at_client.size(), 1u);
    EXPECT_EQ(at_client[0].bytes, raw);
    EXPECT_EQ(at_client[0].port, peer_port());
    EXPECT_FALSE(client->send(kLoopback, peer_port(), false, kUnlimited, nullptr));
}

// The clients of a process share one reliable-UDP thread: two more add none, and still deliver.
TEST_F(TransportClient, MoreClientsAddNoThreads)
{
    const size_t with_two = thread_count();
    inbox box;  // outlives the clients that report into it
    const auto third = transport_client::create(0, true, "third", link_scope::loopback);
    const auto fourth = transport_client::create(0, true, "fourth", link_scope::network);
    EXPECT_LE(thread_count(), with_two);

    third->set_callback(into(box));
    EXPECT_TRUE(fourth->send(kLoopback, net_port(third->local_port()), false, kUnlimited, sized_message(30, 5)));
    EXPECT_TRUE(client->send(kLoopback, net_port(third->local_port()), false, kUnlimited, sized_message(30, 6)));
    const std::vector<received> got = box.wait(2);
    ASSERT_EQ(got.size(), 2u);
    // The two messages come from different senders, so either may arrive first; the sum 5 + 6 = 11
    // holds in both orders.
    EXPECT_EQ(got[0].msg_type + got[1].msg_type, 11);
    third->set_callback(nullptr);
}

TEST_F(TransportClient, SwitchesToTheProxyAndBackToUdp)
{
    tcp_test::tcp_conn conn = connect_proxy();

    const auto long_message = sized_message(3000, 5);
    EXPECT_TRUE(client->send(kServer, kServerPort, false, kUnlimited, long_message));
    const sent_frame f = read_frame(conn);
    EXPECT_EQ(f.magic, "proxysnd");
    EXPECT_EQ(f.ip, kServer);
    EXPECT_EQ(f.port, kServerPort);
    EXPECT_EQ(f.payload, encoded(*long_message)) << "one frame sized to its message, not cut";

    // The third argument asks for a direct send, which goes around the proxy although it is
    // connected.
    EXPECT_TRUE(client->send(kLoopback, peer_port(), true, kUnlimited, sized_message(100, 1)));
    ASSERT_EQ(peer_box.wait(1).size(), 1u) << "a direct send goes by UDP";

    conn.close();
    EXPECT_EQ(codes.wait(2), (std::vector<int>{0, -1}));
    EXPECT_FALSE(client->proxy_connected());
    // The same call without the direct flag, now that the connection is gone. The peer's inbox
    // still holds the direct message, so this one is at index 1.
    EXPECT_TRUE(client->send(kLoopback, peer_port(), false, kUnlimited, sized_message(100, 2)));
    const std::vector<received> got = peer_box.wait(2);
    ASSERT_EQ(got.size(), 2u) << "after the proxy closed, sends go by UDP";
    EXPECT_EQ(got[1].msg_type, 2);
}

TEST_F(TransportClient, FramesAreDeliveredWhateverTheirSegments)
{
    tcp_test::tcp_conn conn = connect_proxy();
    const std::string first = encoded(*sized_message(50, 1));
    const std::string second = encoded(*sized_message(60, 2));
    const std::string third = encoded(*sized_message(2500, 3));

    const std::string split = frame(first);
    // The pieces are 10 bytes, half a header, then 15 bytes, which end the header and bring 5
    // bytes of payload. The rest comes in one write with two further frames. The pauses give the
    // client time to read each piece by itself.
    ASSERT_TRUE(conn.write(split.substr(0, 10)));
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(conn.write(split.substr(10, 15)));  // header done, payload begun
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(client_box.wait(1, 20ms).empty()) << "nothing before the frame is complete";
    ASSERT_TRUE(conn.write(split.substr(25) + frame(second, inet_addr("10.0.0.2"), htons(2)) + frame(third)));

    const std::vector<received> got = client_box.wait(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes, first);
    EXPECT_EQ(got[0].ip, kServer);
    EXPECT_EQ(got[0].port, kServerPort);
    EXPECT_EQ(got[1].bytes, second);
    EXPECT_EQ(got[1].msg_type, 2);
    // The address belongs to the frame, not to the connection: the second frame carries its own
    // source, while the others use the default.
    EXPECT_EQ(got[1].ip, inet_addr("10.0.0.2"));
    EXPECT_EQ(got[1].port, htons(2));
    EXPECT_EQ(got[2].bytes, third);
}

TEST_F(TransportClient, BrokenFramesCloseTheProxyConnection)
{
    const std::string valid = frame(encoded(*sized_message(40)));
    std::string oversized = frame("");
    // Makes the length 0xF0F0F0F0, about 4 billion bytes, which has to be refused from the header
    // alone and not waited for.
    std::memset(&oversized[16], 0xF0, 4);
    const std::string broken[] = {
        frame(encoded(*sized_message(40)), kServer, kServerPort, "proxyrsq") + valid,  // wrong magic
        frame(std::string("\x07\0\0\0\x01\0\0", 7)) + valid,                            // message under 8 bytes
        oversized + valid,                                                              // no such length
    };
    // Each round connects the same client again, so a decode error ends the connection but not the
    // client. The valid frame appended to each case must not come through, which the empty inbox
    // at the end confirms for all three.
    for (const std::string& bytes : broken) {
        codes.clear();
        tcp_test::tcp_conn conn = connect_proxy();
        ASSERT_TRUE(conn.write(bytes));
        EXPECT_EQ(codes.wait(2), (std::vector<int>{0, -1}));
        EXPECT_TRUE(conn.peer_closed());
        EXPECT_FALSE(client->proxy_connected());
    }
    EXPECT_TRUE(client_box.wait(1, 50ms).empty()) << "nothing after a broken frame is delivered";
    EXPECT_NE(log.lines().find("TCP decode error！"), std::string::npos);
}

// Holds the TCP worker inside the decode-error report long enough for the test to release the client.
std::atomic<bool> g_worker_in_report{false};
void stall_on_decode_error(const char* data, int length)
{
    // The function sees each log line, so the others have to pass through without delay. The flag
    // is set before the sleep, so that the test can act while the worker is still in here.
    if (std::string(data, static_cast<size_t>(length)).find("TCP decode error") == std::string::npos) return;
    g_worker_in_report = true;
    std::this_thread::sleep_for(200ms);
}

TEST_F(TransportClient, MayBeReleasedWhileTheProxyWorkerReportsADecodeError)
{
    tcp_test::tcp_conn conn = connect_proxy();
    Logger::setOutput(&stall_on_decode_error);
    ASSERT_TRUE(conn.write(frame(std::string("\x07\0\0\0\x01\0\0", 7))));
    const auto deadline = std::chrono::steady_clock::now() + 3000ms;
    while (!g_worker_in_report && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(g_worker_in_report);
    // The worker is still in its 200 ms sleep. This drops the fixture's reference, and the proxy
    // must nevertheless end up closed.
    client.reset();  // the worker then closes the proxy it is still inside
    EXPECT_TRUE(conn.peer_closed());
}

// The sanitizer's leak check sees a buffer that is not freed.
TEST_F(TransportClient, MessageWithoutCallbackIsDropped)
{
    tcp_test::tcp_conn conn = connect_proxy();
    client->set_callback(nullptr);
    ASSERT_TRUE(conn.write(frame(encoded(*sized_message(40)))));
    EXPECT_TRUE(log_shows(log, "on_tcp_proxy_recved nocallback"));

    // The UDP road logs the arrival at a finer level, so the level is lowered for this part. It is
    // global to the process and is set back for the tests that follow.
    Logger::setLogLevel(TRACE);
    ASSERT_TRUE(peer->send(kLoopback, client_port(), false, kUnlimited, sized_message(40)));
    EXPECT_TRUE(log_shows(log, "transport agent , received message"));
    Logger::setLogLevel(INFO);
}

TEST_F(TransportClient, CallbackMayReplaceItself)
{
    inbox second;
    client->set_callback([this, &second](const std::shared_ptr<transport_client>& self, int32_t msg_class,
                                         int32_t msg_type, std::unique_ptr<char[]> data, int32_t length, uint32_t ip,
                                         uint16_t port) {
        // set_callback otherwise waits for a running callback to end; called from inside that
        // callback it must not wait for itself. The next line still uses what the old callback
        // captured, so that callback has to stay alive until it returns.
        self->set_callback(into(second));
        client_box.push(msg_class, msg_type, std::move(data), length, ip, port);
    });
    ASSERT_TRUE(peer->send(kLoopback, client_port(), false, kUnlimited, sized_message(40, 1)));
    ASSERT_TRUE(peer->send(kLoopback, client_port(), false, kUnlimited, sized_message(40, 2)));
    EXPECT_EQ(client_box.wait(1).size(), 1u);
    const std::vector<received> got = second.wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg_type, 2);
}

// Its owner may go once the callback is replaced: the old one has ended by then.
TEST_F(TransportClient, ReplacedCallbackHasEndedWhenSetCallbackReturns)
{
    std::atomic<bool> inside{false};
    std::atomic<bool> ended{false};
    client->set_callback([&](const std::shared_ptr<transport_client>&, int32_t, int32_t, std::unique_ptr<char[]>,
                             int32_t, uint32_t, uint16_t) {
        inside = true;
        std::this_thread::sleep_for(200ms);
        ended = true;
    });
    ASSERT_TRUE(peer->send(kLoopback, client_port(), false, kUnlimited, sized_message(40)));
    const auto deadline = std::chrono::steady_clock::now() + 5000ms;
    while (!inside && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(inside);
    // Called while the callback is in its sleep, so ended can be true right afterwards only if
    // set_callback waited. The callback refers to local variables of this test, which is why its
    // end matters.
    client->set_callback(nullptr);
    EXPECT_TRUE(ended);
}

TEST_F(TransportClient, BothRoadsDeliverAtTheSameTime)
{
    tcp_test::tcp_conn conn = connect_proxy();
    constexpr int kEach = 40;
    // TCP messages have types from 1000 up and UDP messages 0 to 39, so the type tells the road.
    // The UDP sizes grow with the type, from 30 to 1200 bytes.
    std::thread by_tcp([&] {
        for (int i = 0; i < kEach; ++i) conn.write(frame(encoded(*sized_message(30, 1000 + i))));
    });
    for (int i = 0; i < kEach; ++i) {
        peer->send(kLoopback, client_port(), false, kUnlimited, sized_message(30 + i * 30, i));
    }
    by_tcp.join();

    const std::vector<received> got = client_box.wait(2 * kEach, 10000ms);
    ASSERT_EQ(got.size(), size_t(2 * kEach));
    int by_udp = 0;
    for (const received& r : got) {
        if (r.msg_type < 1000) {
            // by_udp doubles as the next type expected, so a lost, repeated or swapped UDP message
            // fails here. The order among the TCP messages, or between the two roads, is not
            // checked.
            EXPECT_EQ(r.msg_type, by_udp) << "reliable UDP keeps order";
            EXPECT_EQ(r.bytes.size(), size_t(30 + r.msg_type * 30));
            ++by_udp;
        }
    }
    EXPECT_EQ(by_udp, kEach);
}

TEST_F(TransportClient, MayBeReleasedInsideItsOwnCallback)
{
    std::shared_ptr<transport_client> owned = transport_client::create(0, true, "short", link_scope::loopback);
    const uint16_t port = net_port(owned->local_port());
    // Drops the test's own reference from within the delivery. The client has to survive until the
    // callback returns and must then still close, which the log line shows.
    owned->set_callback([&owned](const std::shared_ptr<transport_client>&, int32_t, int32_t, std::unique_ptr<char[]>,
                                 int32_t, uint32_t, uint16_t) { owned.reset(); });
    Logger::setLogLevel(TRACE);
    ASSERT_TRUE(peer->send(kLoopback, port, false, kUnlimited, sized_message(20)));
    EXPECT_TRUE(log_shows(log, "transport short closed"));
    Logger::setLogLevel(INFO);
}

// Stalls the creating thread at the client's construction line, which comes after its port is
// bound, while the peer sends to that port and for longer than the start delay of the delivery.
std::function<void()> g_on_construction;
void stall_at_construction(const char* data, int length)
{
    if (g_on_construction && std::string(data, static_cast<size_t>(length)).find("fixed transport_client") !=
                                 std::string::npos) {
        // The hook is taken out and emptied before it runs. It sends a message, and a log line
        // caused by that would come back into this function; it must not start the hook again.
        std::function<void()> run = std::move(g_on_construction);
        g_on_construction = nullptr;
        run();
    }
}

// Binds to port 0 so that the system picks a port, reads it back and closes the socket so that
// create() can bind it. The result is in network order, whereas create() takes host order, hence
// the ntohs at the call.
uint16_t free_loopback_port()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = kLoopback;
    socklen_t size = sizeof local;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    ::close(fd);
    return local.sin_port;
}

// A message that reaches a fixed port while create() is still making the client is delivered once
// the client is owned, not acknowledged and dropped.
TEST_F(TransportClient, MessageArrivingDuringCreationIsDelivered)
{
    inbox box;  // outlives the client that reports into it
    const uint16_t port = free_loopback_port();
    g_on_construction = [this, port] {
        EXPECT_TRUE(peer->send(kLoopback, port, false, kUnlimited, sized_message(40, 9)));
        // Three times the start delay, so a delivery timed from the binding of the port would fall
        // due while create() is still running.
        std::this_thread::sleep_for(3 * creditudp_bundle::kStartDelay);
    };
    // The hook hangs on the construction log line, so the level has to let that line through
    // before create() is called.
    Logger::setLogLevel(DEBUG);
    Logger::setOutput(&stall_at_construction);
    std::shared_ptr<transport_client> fixed =
        transport_client::create(ntohs(port), true, "fixed", link_scope::loopback);
    Logger::resetOutput();
    Logger::setLogLevel(INFO);
    // The callback is set after create() has returned. A message without a callback is dropped, so
    // this one must still be undelivered now in order to reach the box.
    fixed->set_callback(into(box));
    const std::vector<received> got = box.wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg_type, 9);
}

}  // namespace
