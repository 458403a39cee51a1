/*
 * Runs the reliable UDP socket over loopback, for the most part against raw peers that read its
 * datagrams and answer with hand-made acks, data and resets. A payload given to the socket shows
 * up in the raw peer's next(); one sent by the raw peer is acknowledged on the wire and comes out
 * of receive_from(). Time-dependent steps mostly use a clock that the test moves, so a test first
 * has to see that earlier datagrams were handled, usually by reading an ack, and only then advance
 * the clock. Sockets on the real clock cover the thread's own wake-ups.
 */
#include "service/foundation/public/CreditUDP.h"

#include "creditudp_peer.h"
#include "log_capture.h"
#include "support/thread_count.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace creditudp_test;
using CreditUDP::kind_ack;
using CreditUDP::kind_data;
using CreditUDP::kind_reset;

class CreditUDPPeer : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port, which port() then reports. The fourth argument
    // leaves keep-alives off and the fifth selects the sealed, acknowledged format. A failed open
    // is fatal here, so the test body does not run on a closed socket.
    void SetUp() override { ASSERT_TRUE(socket.open(0, 1 << 16, 1 << 16, false, true, "127.0.0.1")); }

    // In network byte order, as the header fields and the send and receive calls carry it.
    uint16_t port() const { return htons(static_cast<uint16_t>(socket.local_port())); }

    int send(raw_peer& to, const std::string& payload, int max_sends = 10)
    {
        return socket.send(kLoopback, to.port(), payload.data(), static_cast<int>(payload.size()), max_sends);
    }

    // The raw peer's next data packet; acks it when asked.
    static datagram expect_data(raw_peer& at, int32_t id, int32_t send_count)
    {
        // No ack leaves from here. The packet stays at the head of the socket's queue until the
        // test answers with send_kind or the clock brings a re-send or the give-up. When nothing
        // comes in time, opened stays false and the expectations fail.
        datagram d = at.next();
        EXPECT_TRUE(d.opened);
        EXPECT_EQ(d.head.kind, kind_data);
        EXPECT_EQ(d.head.id, id);
        EXPECT_EQ(d.head.send_count, send_count);
        return d;
    }

    // Returns once every datagram sent to the socket so far has been handled: the receiver takes
    // datagrams in order, so a stranger's payload coming out means the earlier ones are done.
    void settle()
    {
        // A new peer on each call has its own port and so no earlier record in the socket, which
        // is why id 0 is not taken for a duplicate.
        raw_peer stranger;
        stranger.send_data(port(), 0, "settle");
        EXPECT_EQ(receive_from(socket).bytes, "settle");
    }

    // Payloads delivered up to and including the one with this text.
    std::vector<std::string> deliveries_until(const std::string& last)
    {
        std::vector<std::string> out;
        // The count bounds the loop if the wanted text never comes; a receive that times out with
        // a negative length ends it sooner.
        for (int i = 0; i < 64; ++i) {
            const delivery d = receive_from(socket);
            if (d.length < 0) break;
            out.push_back(d.bytes);
            if (d.bytes == last) break;
        }
        return out;
    }

    log_capture log;  // before the socket: the log output is not switched while its threads run
    manual_clock clock;
    // The options hold a reference to clock, so clock has to be declared above the socket. Members
    // are destroyed in reverse order, and the socket's thread may read the clock until the socket
    // is gone.
    CCreditUDP socket{kTestKey, options_on(clock)};
    raw_peer peer;
};

TEST_F(CreditUDPPeer, OnePacketPerPeerOnTheWireWithIdsFromZero)
{
    // All four sends are accepted at once and return the payload size, although only the first
    // packet may leave before an ack arrives.
    for (const char* p : {"p0", "p1", "p2", "p3"}) ASSERT_EQ(send(peer, p, 7), 2);

    for (int32_t id = 0; id < 4; ++id) {
        const datagram d = expect_data(peer, id, 0);
        EXPECT_EQ(d.payload, "p" + std::to_string(id));
        EXPECT_EQ(d.head.max_sends, 7);
        EXPECT_EQ(d.head.dest_ip, kLoopback);
        EXPECT_EQ(d.head.dest_port, peer.port());
        EXPECT_EQ(d.head.source_ip, 0u);
        EXPECT_EQ(d.head.source_port, 0);
        EXPECT_TRUE(peer.quiet()) << "the next packet waits for the ack";
        peer.send_kind(port(), kind_ack, id);
    }
    EXPECT_TRUE(peer.quiet());
}

// The clock here never reaches a re-send: the first packet must leave from send() and each later
// one from the ack of the one before.
TEST(CreditUDPSending, PacketsLeaveWithoutWaitingForAReSend)
{
    log_capture log;
    manual_clock clock;
    CreditUDP::options o = options_on(clock);
    // With an hour as the longest sleep, no periodic wake-up can hide a missed one: send() and the
    // arriving ack have to get the next packet out themselves.
    o.times.longest_sleep = 3600 * 1000;
    CCreditUDP socket{kTestKey, o};
    ASSERT_TRUE(socket.open(0, 1 << 16, 1 << 16, false, true, "127.0.0.1"));
    const uint16_t port = htons(static_cast<uint16_t>(socket.local_port()));
    raw_peer peer;
    for (const char* p : {"p0", "p1", "p2"}) ASSERT_EQ(socket.send(kLoopback, peer.port(), p, 2, 7), 2);

    for (int32_t id = 0; id < 3; ++id) {
        const datagram d = peer.next();
        ASSERT_TRUE(d.opened) << "packet " << id << " did not leave";
        EXPECT_EQ(d.head.id, id);
        EXPECT_EQ(d.payload, "p" + std::to_string(id));
        peer.send_kind(port, kind_ack, id);
    }
    EXPECT_TRUE(peer.quiet());
    socket.close();
}

// On the real clock with no cap on the sleep: a due re-send and a quiet sender must still wake
// the thread on their deadlines.
TEST(CreditUDPSleep, DeadlinesWakeTheThread)
{
    CreditUDP::options o;
    // Both deadlines are short enough to fall well within the three seconds that next() waits by
    // default.
    o.times.resend_spacing = 40;
    o.times.peer_idle = 300;
    CCreditUDP socket{kTestKey, o};
    ASSERT_TRUE(socket.open(0, 1 << 16, 1 << 16, false, true, "127.0.0.1"));
    const uint16_t port = htons(static_cast<uint16_t>(socket.local_port()));
    raw_peer receiver;
    ASSERT_EQ(socket.send(kLoopback, receiver.port(), "r", 1, 2), 1);
    for (int send = 0; send < 2; ++send) {
        const datagram d = receiver.next();
        ASSERT_TRUE(d.opened) << "send " << send;
        EXPECT_EQ(d.head.kind, kind_data);
    }

    // A second peer, so that anything the socket still sends to the first cannot be mistaken for
    // the ack or the reset expected here.
    raw_peer sender;
    sender.send_data(port, 0, "s");
    const datagram ack = sender.next();
    ASSERT_TRUE(ack.opened);
    EXPECT_EQ(ack.head.kind, kind_ack);
    const datagram reset = sender.next();
    ASSERT_TRUE(reset.opened);
    EXPECT_EQ(reset.head.kind, kind_reset);
    socket.close();
}

TEST_F(CreditUDPPeer, AcksOfAnotherIdOrAnotherPeerRemoveNothing)
{
    raw_peer stranger;
    send(peer, "head");
    expect_data(peer, 0, 0);

    peer.send_kind(port(), kind_ack, 1);
    stranger.send_kind(port(), kind_ack, 0);
    // Waiting here also gives both wrong acks time to be handled before the clock moves. The
    // re-send below, with send_count 1, then shows that packet 0 is still at the head of the
    // queue.
    EXPECT_TRUE(peer.quiet());
    clock.advance(400);
    EXPECT_EQ(expect_data(peer, 0, 1).payload, "head");
}

TEST_F(CreditUDPPeer, UnacknowledgedPacketIsSentItsMaximumTimesThenTheNextGoesOut)
{
    send(peer, "first", 3);
    send(peer, "second", 3);
    expect_data(peer, 0, 0);
    clock.advance(399);
    EXPECT_TRUE(peer.quiet());
    clock.advance(1);
    expect_data(peer, 0, 1);
    clock.advance(400);
    // The sends fall at 0, 400 and 800 ms. The second packet is expected without another advance,
    // so a packet leaves the queue with its last permitted send and does not wait a further 400 ms
    // for an ack.
    expect_data(peer, 0, 2);
    EXPECT_EQ(expect_data(peer, 1, 0).payload, "second");
}

TEST_F(CreditUDPPeer, PacketWithoutMaximumIsGivenUpAfterTheIdleTime)
{
    send(peer, "stuck", 0);
    send(peer, "after", 0);
    expect_data(peer, 0, 0);
    clock.advance(400);
    expect_data(peer, 0, 1);
    // 400 + 14600 makes 15000 ms since the first send, so the re-send in between does not prolong
    // the packet's life. A re-send is due at this moment too, but giving up comes first. The
    // second packet was queued just as long and still gets its first send.
    clock.advance(15000 - 400);
    EXPECT_EQ(expect_data(peer, 1, 0).payload, "after");
    EXPECT_NE(log.lines().find("gave up packet 0"), std::string::npos);
}

TEST_F(CreditUDPPeer, PayloadOverTheTransmitLimitIsRefusedAtOnce)
{
    EXPECT_EQ(send(peer, std::string(1001, 'x')), -1);
    EXPECT_NE(log.lines().find("refused a payload of 1001 bytes"), std::string::npos);

    // The refused payload used up no id: this one is still packet 0. Its size is 52 + 1000 = 1052
    // bytes, rounded up to 1056 for whole blocks, plus the trailer.
    ASSERT_EQ(send(peer, std::string(1000, 'y')), 1000);
    const datagram d = expect_data(peer, 0, 0);
    EXPECT_EQ(d.payload, std::string(1000, 'y'));
    EXPECT_EQ(d.size, 1056 + 2);
}

TEST_F(CreditUDPPeer, QuietPeerIsResetAndStartsAgainAtIdZero)
{
    send(peer, "x");
    expect_data(peer, 0, 0);
    peer.send_kind(port(), kind_ack, 0);
    send(peer, "y");
    expect_data(peer, 1, 0);
    peer.send_kind(port(), kind_ack, 1);
    // The ack of packet 1 must be handled before the clock moves, or the packet would be re-sent
    // and the silence expected below would be broken.
    settle();

    clock.advance(14999);
    EXPECT_TRUE(peer.quiet());
    clock.advance(1);
    const datagram reset = peer.next();
    ASSERT_TRUE(reset.opened);
    EXPECT_EQ(reset.head.kind, kind_reset);
    EXPECT_EQ(reset.head.id, 0);
    EXPECT_EQ(reset.head.dest_port, peer.port());
    EXPECT_EQ(static_cast<uint8_t>(reset.raw[64]), 56);  // header and four zero bytes

    send(peer, "z");
    EXPECT_EQ(expect_data(peer, 0, 0).payload, "z");
}

TEST_F(CreditUDPPeer, KeepAliveGoesBeforeADueTransmission)
{
    CCreditUDP keeping{kTestKey, options_on(clock)};
    ASSERT_TRUE(keeping.open(0, 1 << 16, 1 << 16, true, true, "127.0.0.1"));
    keeping.send(kLoopback, peer.port(), "k", 1, 10);
    expect_data(peer, 0, 0);
    // One jump makes both the keep-alive and the 400 ms re-send due, so their order on the wire is
    // decided by the socket and not by the clock. Though 1500 ms span several spacings, only one
    // re-send follows, with send_count 1.
    clock.advance(1500);
    const datagram keep_alive = peer.next();
    EXPECT_EQ(keep_alive.raw, "HartPack");
    expect_data(peer, 0, 1);
}

TEST_F(CreditUDPPeer, DataIsAcknowledgedWithTheAddressesSwapped)
{
    peer.send_data(port(), 5, "hello");
    const datagram ack = peer.next();
    ASSERT_TRUE(ack.opened);
    EXPECT_EQ(ack.head.kind, kind_ack);
    EXPECT_EQ(ack.head.id, 5);
    EXPECT_EQ(ack.head.length, 0);
    EXPECT_EQ(ack.size, 64 + 2);
    EXPECT_EQ(static_cast<uint8_t>(ack.raw[64]), 52);
    EXPECT_EQ(ack.head.dest_ip, kLoopback);
    EXPECT_EQ(ack.head.dest_port, peer.port());
    // The source fields repeat the destination that the data packet named, not something the
    // socket looked up. Data packets sent by the socket leave these fields zero.
    EXPECT_EQ(ack.head.source_ip, kLoopback);
    EXPECT_EQ(ack.head.source_port, port());

    const delivery d = receive_from(socket);
    EXPECT_EQ(d.bytes, "hello");
    EXPECT_EQ(d.ip, kLoopback);
    EXPECT_EQ(d.port, peer.port());
}

// Each step is followed by a packet under another receiver-side key, whose delivery shows that
// the step has been filtered before the clock moves again.
TEST_F(CreditUDPPeer, DuplicateFilter)
{
    // The id 0 rows turn on the gap since the previous packet of the key, not since the last
    // delivery. The second 2000 ms row comes 4000 ms after the delivered 0 but only 2000 ms after
    // the repeat before it, so it is dropped. A gap of 3000 is still a duplicate and 3001 is a
    // restart. The last row goes from 0 to 2: ids must rise but may skip.
    struct {
        uint64_t advance;
        int32_t id;
        bool delivered;
    } const steps[] = {
        {0, 5, true},      // first packet of the key
        {0, 5, false},     // repeated
        {0, 3, false},     // below the last id
        {0, 6, true},
        {0, 0, true},      // 0 after a non-zero id: the sender started again
        {0, 0, false},     // a repeated 0 soon after
        {2000, 0, false},
        {2000, 0, false},  // every repeat counts as the last packet
        {3000, 0, false},  // not more than 3000 ms after the last one
        {3001, 0, true},
        {0, 2, true},
    };
    // Markers share one key of their own, so their ids have to keep rising or the filter would
    // swallow them too.
    int32_t marker_id = 0;
    int step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(step);
        clock.advance(s.advance);
        const std::string payload = "step " + std::to_string(step++);
        peer.send_data(port(), s.id, payload);
        EXPECT_EQ(peer.next().head.id, s.id) << "every data packet is acknowledged";

        CreditUDP::header marker;
        marker.id = marker_id++;
        marker.dest_ip = kLoopback;
        marker.dest_port = htons(1);  // the key includes the port the sender addressed
        marker.length = 6;
        peer.send_raw(port(), peer.seal(marker, "marker"));
        // Takes the marker's ack off the wire, so that the next step reads the ack of its own
        // packet.
        peer.next();

        std::vector<std::string> expected;
        if (s.delivered) expected.push_back(payload);
        expected.push_back("marker");
        EXPECT_EQ(deliveries_until("marker"), expected);
    }
}

TEST_F(CreditUDPPeer, ForgedDatagramsAreDroppedUnacknowledged)
{
    // Id 50 lies above the ids of the good packets, which run from 0 to 7 under the same
    // receiver-side key. A forgery that got through would show twice: by an ack for 50, and by the
    // good packet after it being dropped as older than the last id.
    CreditUDP::header data;
    data.id = 50;
    data.dest_ip = kLoopback;
    data.dest_port = port();
    data.length = 12;
    // 52 + 12 bytes fill four blocks exactly, so the true trailer is 64 and its high byte is zero.
    // That is why the lambda below changes just the low byte.
    const std::string sealed = peer.seal(data, std::string(12, 'd'));
    auto with_trailer = [&](int plain_length) {
        std::string d = sealed;
        d[d.size() - 2] = static_cast<char>(plain_length);
        return d;
    };
    CreditUDP::header long_length = data;
    long_length.length = 13;
    CreditUDP::header unknown_kind = data;
    unknown_kind.kind = 3;

    const struct {
        const char* what;
        std::string bytes;
    } forgeries[] = {
        {"keep-alive", "HartPack"},
        {"empty", ""},
        {"trailer 48", with_trailer(48)},
        {"trailer 65", with_trailer(65)},
        {"trailer 51, short of a header", with_trailer(51)},
        {"length field past the payload", peer.seal(long_length, std::string(12, 'd'))},
        {"unknown kind", peer.seal(unknown_kind, std::string(12, 'd'))},
        {"other key", std::string(sealed).replace(0, 16, "0123456789abcdef")},
    };
    // The good packet acts as the probe. Datagrams are handled in order, so if its ack is the
    // first thing to arrive, the forgery before it was not answered, and no timed wait for silence
    // is needed.
    int32_t id = 0;
    for (const auto& f : forgeries) {
        SCOPED_TRACE(f.what);
        peer.send_raw(port(), f.bytes);
        const std::string good = std::string("good after ") + f.what;
        peer.send_data(port(), id, good);
        const datagram ack = peer.next();
        EXPECT_EQ(ack.head.kind, kind_ack);
        EXPECT_EQ(ack.head.id, id) << "the forgery got no ack";
        EXPECT_EQ(receive_from(socket).bytes, good);
        ++id;
    }
}

TEST_F(CreditUDPPeer, ResetFromAPeerDiscardsWhatWasQueuedForIt)
{
    peer.send_data(port(), 7, "before");
    peer.next();
    EXPECT_EQ(receive_from(socket).bytes, "before");
    send(peer, "old0");
    send(peer, "old1");
    expect_data(peer, 0, 0);

    // Without the reset, the repeated id 7 would be filtered as a duplicate. Its ack and delivery
    // also show that the reset was handled before the clock is moved.
    peer.send_kind(port(), kind_reset, 0);
    peer.send_data(port(), 7, "after");  // the receiver-side record went with the reset
    EXPECT_EQ(peer.next().head.kind, kind_ack);
    EXPECT_EQ(receive_from(socket).bytes, "after");

    // This is when old0 would have been re-sent. The next packet is instead "new" with id 0 and
    // send_count 0, so the queue was emptied and the numbering began again.
    clock.advance(400);
    send(peer, "new");
    EXPECT_EQ(expect_data(peer, 0, 0).payload, "new");
}

TEST_F(CreditUDPPeer, QuietSenderIsResetByTheReceiver)
{
    peer.send_data(port(), 4, "x");
    peer.next();
    EXPECT_EQ(receive_from(socket).bytes, "x");

    clock.advance(15000);
    const datagram reset = peer.next();
    EXPECT_EQ(reset.head.kind, kind_reset);
    EXPECT_EQ(reset.head.dest_port, peer.port());

    // Id 4 was the last one seen before the reset, so its delivery shows that the record of this
    // sender went with it.
    peer.send_data(port(), 4, "x again");
    peer.next();
    EXPECT_EQ(receive_from(socket).bytes, "x again");
}

TEST_F(CreditUDPPeer, QuietSenderIsResetWhileAnotherKeepsTheSocketBusy)
{
    peer.send_data(port(), 4, "x");
    peer.next();
    EXPECT_EQ(receive_from(socket).bytes, "x");

    raw_peer busy;
    std::atomic<bool> stop{false};
    // Only this thread uses busy and only the main thread reads peer. The idle check has to run
    // even though datagrams keep arriving every few milliseconds and the receiver seldom finds the
    // socket empty.
    std::thread traffic([&] {
        for (int32_t id = 0; !stop; ++id) {
            busy.send_data(port(), id, "busy");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    clock.advance(15000);
    const datagram reset = peer.next();
    // The thread is stopped and joined before the result is checked, since destroying a joinable
    // std::thread ends the process.
    stop = true;
    traffic.join();
    EXPECT_EQ(reset.head.kind, kind_reset);
}

// Each packet names another port it was sent to, so each is another sender to the receiver.
TEST(CreditUDPReceivers, RecordsAreBoundedByForgettingTheQuietest)
{
    manual_clock clock;
    CreditUDP::options options = options_on(clock);
    options.receiver_limit = 4;
    CCreditUDP socket{kTestKey, options};
    ASSERT_TRUE(socket.open(0, 1 << 16, 1 << 16, false, true, "127.0.0.1"));
    const uint16_t port = htons(static_cast<uint16_t>(socket.local_port()));
    raw_peer peer;
    // Every packet carries id 5, so delivery depends on the record alone: a claimed port still on
    // record makes it a duplicate, and a forgotten one makes it new.
    const auto send_as = [&](uint16_t claimed_port, const std::string& payload) {
        CreditUDP::header h;
        h.id = 5;
        h.dest_ip = kLoopback;
        h.dest_port = htons(claimed_port);
        h.length = static_cast<int32_t>(payload.size());
        peer.send_raw(port, peer.seal(h, payload));
        peer.next();  // its ack: the packet was handled
    };
    const auto delivered = [&] {
        std::vector<std::string> got;
        for (delivery d = receive_from(socket); d.length >= 0; d = receive_from(socket)) {
            got.push_back(d.bytes);
            if (d.bytes == "end") break;
        }
        return got;
    };

    // The clock moves after each packet so that the four records get different last times, 0 to 3
    // ms, and there is one quietest at a time.
    for (uint16_t claimed = 1; claimed <= options.receiver_limit; ++claimed) {
        send_as(claimed, "first " + std::to_string(claimed));
        clock.advance(1);
    }
    send_as(1, "repeat 1");  // still known: a duplicate
    // The repeat from port 1 was dropped but renewed its record to 4 ms, leaving port 2 at 1 ms as
    // the quietest. Port 3 is renewed next, so when port 2 comes back as new, it is port 4 at 3 ms
    // that makes room.
    send_as(99, "newcomer");  // room made by forgetting the quietest, port 2
    send_as(3, "repeat 3");
    send_as(2, "repeat 2");  // forgotten, so new again
    send_as(100, "end");
    EXPECT_EQ(delivered(), (std::vector<std::string>{"first 1", "first 2", "first 3", "first 4", "newcomer",
                                                     "repeat 2", "end"}));
    socket.close();
}

TEST_F(CreditUDPPeer, CloseResetsEveryPeerAndStopsReceiving)
{
    raw_peer sender;
    send(peer, "unacknowledged");
    expect_data(peer, 0, 0);
    // Two payloads are left unread on purpose. Once their acks are seen, both have reached the
    // socket, and the receive after close must still return -1 and not hand them out.
    sender.send_data(port(), 0, "queued");
    sender.next();
    sender.send_data(port(), 1, "also queued");
    sender.next();

    EXPECT_TRUE(socket.close());
    // The peer still owes an ack, yet it gets a reset and no further copy of the data. The sender,
    // known to the socket only from receiving, gets one as well.
    EXPECT_EQ(peer.next().head.kind, kind_reset);
    EXPECT_EQ(sender.next().head.kind, kind_reset);
    EXPECT_EQ(receive_from(socket).length, -1);
    EXPECT_EQ(send(peer, "late"), -1);
    EXPECT_TRUE(socket.close());
}

TEST(CreditUDPQueue, FullQueueDropsTheOldestPayload)
{
    log_capture log;
    manual_clock clock;
    CreditUDP::options options = options_on(clock);
    options.receive_queue_limit = 2;
    CCreditUDP socket{kTestKey, options};
    ASSERT_TRUE(socket.open(0, 1 << 16, 1 << 16, false, true, "127.0.0.1"));
    const auto port = htons(static_cast<uint16_t>(socket.local_port()));

    raw_peer peer;
    // Three messages go into a queue of two, so m2 pushes out m0 and not itself. Each ack is read
    // before the next send, which keeps the arrival order fixed.
    for (int32_t id = 0; id < 3; ++id) {
        peer.send_data(port, id, "m" + std::to_string(id));
        peer.next();
    }
    peer.send_data(port, 2, "m2");  // a duplicate: its ack follows the queueing of m2
    peer.next();

    EXPECT_EQ(receive_from(socket).bytes, "m1");
    EXPECT_EQ(receive_from(socket).bytes, "m2");
    EXPECT_NE(log.lines().find("dropped the oldest message of 2 bytes"), std::string::npos);
}

// A peer that never acknowledges holds its packets in the queue: past the bound a send is refused,
// other peers are not held, and an ack makes room again.
TEST(CreditUDPQueue, SendQueueToOnePeerIsBounded)
{
    log_capture log;
    manual_clock clock;
    CreditUDP::options options = options_on(clock);
    options.send_queue_limit = 3;
    CCreditUDP socket{kTestKey, options};
    ASSERT_TRUE(socket.open(0, 1 << 16, 1 << 16, false, true, "127.0.0.1"));
    const auto port = htons(static_cast<uint16_t>(socket.local_port()));
    raw_peer silent, other;
    auto send = [&socket](raw_peer& to, const char* p) { return socket.send(kLoopback, to.port(), p, 2, 0); };

    // A maximum of 0 sends keeps p0 from being given up after a few tries. The packet in flight
    // counts towards the limit: p0 on the wire with p1 and p2 behind it makes three, so p3 is
    // refused.
    for (const char* p : {"p0", "p1", "p2"}) EXPECT_EQ(send(silent, p), 2);
    EXPECT_EQ(send(silent, "p3"), -1);
    EXPECT_NE(log.lines().find("send queue to 127.0.0.1:" + std::to_string(ntohs(silent.port())) +
                               " full (3 packets), payload of 2 bytes refused"),
              std::string::npos);
    EXPECT_EQ(send(other, "q0"), 2);

    EXPECT_EQ(silent.next().head.id, 0);
    silent.send_kind(port, kind_ack, 0);
    // Seeing packet 1 proves that the ack was handled; sending p4 before that could still find the
    // queue full.
    EXPECT_EQ(silent.next().head.id, 1);  // the ack has freed the head
    EXPECT_EQ(send(silent, "p4"), 2);
    socket.close();
}

TEST(CreditUDPLoopback, TwoPeersExchangeMessages)
{
    CCreditUDP a{kTestKey, CreditUDP::options{}};
    CCreditUDP b{kTestKey, CreditUDP::options{}};
    ASSERT_TRUE(a.open(0, 4096, 4096, false, true, "127.0.0.1"));
    ASSERT_TRUE(b.open(0, 4096, 4096, false, true, "0.0.0.0"));
    const auto a_port = htons(static_cast<uint16_t>(a.local_port()));
    const auto b_port = htons(static_cast<uint16_t>(b.local_port()));

    std::vector<std::string> sent;
    // Sizes run from 0 to 49 * 20 = 980 bytes, within the 1000-byte limit. The first message is
    // empty, and both send and receive must report it as 0, apart from the -1 of a failure.
    for (int i = 0; i < 50; ++i) {
        sent.push_back(std::string(static_cast<size_t>(i * 20), static_cast<char>('a' + i % 26)));
        ASSERT_EQ(a.send(kLoopback, b_port, sent.back().data(), static_cast<int>(sent.back().size()), 10),
                  static_cast<int>(sent.back().size()));
    }
    // Only one packet to a peer is in flight at a time, so the messages have to come out in the
    // order sent, each exactly once.
    for (const std::string& expected : sent) {
        const delivery d = receive_from(b);
        ASSERT_EQ(d.length, static_cast<int>(expected.size()));
        EXPECT_EQ(d.bytes, expected);
        EXPECT_EQ(d.ip, kLoopback);
        EXPECT_EQ(d.port, a_port);
    }

    ASSERT_EQ(b.send(kLoopback, a_port, "reply", 5, 10), 5);
    EXPECT_EQ(receive_from(a).bytes, "reply");

    a.close();
    b.close();
}

// Every socket of the process is served by one thread, which ends with the last socket; sockets
// opened beside others still deliver, re-send what is lost and reset quiet senders.
TEST(CreditUDPThreads, SocketsShareOneThread)
{
    CreditUDP::options o;
    o.times.resend_spacing = 40;
    o.times.peer_idle = 300;
    std::thread([] {}).join();  // a sanitizer's own helper thread starts with the first thread
    const size_t before = thread_count();
    CCreditUDP first{kTestKey, o};
    ASSERT_TRUE(first.open(0, 4096, 4096, false, true, "127.0.0.1"));
    const size_t with_one = thread_count();
    EXPECT_LE(with_one, before + 1);
    CCreditUDP a{kTestKey, o};
    CCreditUDP b{kTestKey, o};
    ASSERT_TRUE(a.open(0, 4096, 4096, false, true, "127.0.0.1"));
    ASSERT_TRUE(b.open(0, 4096, 4096, false, true, "127.0.0.1"));
    // The two further sockets must add no thread, so they have to be served by the one that the
    // first socket brought.
    EXPECT_EQ(thread_count(), with_one);

    const uint16_t a_port = htons(static_cast<uint16_t>(a.local_port()));
    const uint16_t b_port = htons(static_cast<uint16_t>(b.local_port()));
    ASSERT_EQ(a.send(kLoopback, b_port, "to b", 4, 10), 4);
    ASSERT_EQ(b.send(kLoopback, a_port, "to a", 4, 10), 4);
    EXPECT_EQ(receive_from(b).bytes, "to b");
    EXPECT_EQ(receive_from(a).bytes, "to a");

    raw_peer lossy;
    // Nobody acknowledges this packet. Its three sends, counted 0 to 2, show that re-send
    // deadlines are kept for a socket that shares the thread.
    ASSERT_EQ(a.send(kLoopback, lossy.port(), "lost", 4, 3), 4);
    for (int32_t sends = 0; sends < 3; ++sends) EXPECT_EQ(lossy.next().head.send_count, sends);

    raw_peer quiet;
    quiet.send_data(b_port, 0, "once");
    EXPECT_EQ(quiet.next().head.kind, kind_ack);
    EXPECT_EQ(receive_from(b).bytes, "once");
    EXPECT_EQ(quiet.next().head.kind, kind_reset);

    first.close();
    a.close();
    b.close();
    // Counted straight after the last close, so the shared thread must have ended by the time that
    // call returns.
    EXPECT_LE(thread_count(), before);
}

TEST(CreditUDPRelay, RelayedDataIsTakenFromTheRealSenderAndAcknowledgedStraight)
{
    manual_clock clock;
    CCreditUDP socket{kTestKey, options_on(clock)};
    ASSERT_TRUE(socket.open(0, 1 << 16, 1 << 16, false, true, "127.0.0.1"));
    const auto port = htons(static_cast<uint16_t>(socket.local_port()));
    raw_peer sender, relay, stranger;
    socket.set_relay(kLoopback, relay.port());

    // A relayed datagram is the 8-byte tag, the real sender's address in 4 bytes and port in 2,
    // both in network order, and then the sealed packet unchanged: 14 bytes before the sealed
    // part.
    auto wrapped = [&](int32_t id, const std::string& payload) {
        CreditUDP::header h;
        h.id = id;
        h.dest_ip = kLoopback;
        h.dest_port = port;
        h.length = static_cast<int32_t>(payload.size());
        std::string d = "proxyrsp";
        d.append(reinterpret_cast<const char*>(&kLoopback), 4);
        const uint16_t sender_port = sender.port();
        d.append(reinterpret_cast<const char*>(&sender_port), 2);
        return d + sender.seal(h, payload);
    };

    // The forged packet goes first and has the lower id. Were it accepted, "forged" would be the
    // first payload delivered and id 0 the first ack, so the checks below would fail at once.
    stranger.send_raw(port, wrapped(0, "forged"));  // names the sender, but is not the relay
    relay.send_raw(port, wrapped(1, "relayed"));
    const delivery d = receive_from(socket);
    EXPECT_EQ(d.bytes, "relayed");
    EXPECT_EQ(d.ip, kLoopback);
    EXPECT_EQ(d.port, sender.port());
    const datagram ack = sender.next();
    EXPECT_EQ(ack.head.kind, kind_ack);
    EXPECT_EQ(ack.head.id, 1);
    // The silence shows that the ack went once, directly to the sender named in the prefix, with
    // no copy by way of the relay and no answer to the stranger.
    EXPECT_TRUE(sender.quiet());
    EXPECT_TRUE(relay.quiet());
    EXPECT_TRUE(stranger.quiet());
}

TEST(CreditUDPPlain, BytesTravelAsTheyAre)
{
    CCreditUDP socket{kTestKey, CreditUDP::options{}};
    ASSERT_TRUE(socket.open(0, 4096, 4096, false, false, "127.0.0.1"));
    raw_peer peer;
    EXPECT_EQ(socket.send(kLoopback, peer.port(), "plain", 5, 10), 5);
    EXPECT_EQ(peer.next().raw, "plain");

    peer.send_raw(htons(static_cast<uint16_t>(socket.local_port())), "back");
    delivery d;
    // A receive may return before the datagram has arrived, so a negative length means trying
    // again, up to 40 times, and not failure.
    for (int i = 0; i < 40 && d.length < 0; ++i) d = receive_from(socket);
    EXPECT_EQ(d.bytes, "back");
    EXPECT_EQ(d.port, peer.port());
}

}  // namespace
