/*
 * Exercises the UDP transport, and the bundle that delivers its messages to a handler, over real
 * loopback sockets. Endpoints mostly open on port 0 and are then asked which port the system
 * chose, so parallel runs do not collide. Two bundles check the whole path from send to handler,
 * with an inbox collecting the results. Other tests put a raw CCreditUDP or a plain socket at one
 * end, to see single datagrams as they travel or to probe which addresses a transport holds. The
 * last one checks the source address rule without any traffic.
 */
#include "service/foundation/messaging/creditudp_bundle.h"

#include "service/foundation/messaging/transport_support.h"
#include "service/foundation/public/log_capture.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace quorvex;
using namespace transport_test;

// The handler keeps a reference to the box, so the box must outlive the bundle; the tests declare
// it first, which destroys it last.
creditudp_bundle::handler into(inbox& box)
{
    return [&box](const std::shared_ptr<creditudp_transport>&, int32_t msg_class, int32_t msg_type,
                  std::unique_ptr<char[]> data, int32_t length, uint32_t ip, uint16_t port) {
        box.push(msg_class, msg_type, std::move(data), length, ip, port);
    };
}

// A plain UDP socket on the address and port, without address reuse; -1 when the bind fails.
int bind_plain(const char* address, int host_port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr(address);
    // Port 0 lets the system pick a free port; a given port arrives in host order and is converted
    // here.
    local.sin_port = net_port(host_port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) return fd;
    ::close(fd);
    return -1;
}

TEST(CreditUdpTransport, MessagesAroundThePieceSizeArriveWhole)
{
    inbox box;
    // This bundle only sends: it has no handler and is never started, and the test uses its
    // transport directly.
    creditudp_bundle sender(nullptr, true, "0", "agent", link_scope::network);
    creditudp_bundle receiver(into(box), true, "0", "iface", link_scope::loopback);
    receiver.start();
    const uint16_t to = net_port(receiver.transport().local_port());

    // 799 bytes still fit one plain datagram, 800 is the first size to be cut into pieces, 801
    // runs just past a piece, and 1600 is an exact multiple.
    const size_t sizes[] = {799, 800, 801, 1600};
    std::vector<std::string> sent;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        // Message types 1 to 4 follow the sending order, so messages that swap places or get mixed
        // up show in the checks below.
        const auto message = sized_message(sizes[i], static_cast<int32_t>(i + 1));
        sent.push_back(encoded(*message));
        EXPECT_TRUE(sender.transport().send(kLoopback, to, false, kUnlimited, *message));
    }

    const std::vector<received> got = box.wait(std::size(sizes));
    ASSERT_EQ(got.size(), std::size(sizes));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].msg_class, Class_FuncCall);
        EXPECT_EQ(got[i].msg_type, static_cast<int32_t>(i + 1));
        EXPECT_EQ(got[i].bytes, sent[i]) << sizes[i];
        EXPECT_EQ(got[i].ip, kLoopback);
        EXPECT_EQ(got[i].port, net_port(sender.transport().local_port()));
    }
}

TEST(CreditUdpTransport, LongMessageTravelsAsNumberedPieces)
{
    // A bare CCreditUDP does not join pieces, so each one can be read as it was sent.
    CCreditUDP far_end;
    ASSERT_TRUE(far_end.open(0, 4096, 4096, false, true, "127.0.0.1"));
    const uint16_t to = net_port(far_end.local_port());
    creditudp_transport transport(true, "0", "agent", link_scope::network);

    const auto message = sized_message(1600);
    ASSERT_TRUE(transport.send(kLoopback, to, false, kUnlimited, *message));
    const std::string whole = encoded(*message);

    // 1600 bytes fill two pieces of 800 exactly, and an empty third piece still closes the
    // message.
    const size_t lengths[] = {800, 800, 0};
    int32_t sequence = 0;
    for (size_t i = 0; i < std::size(lengths); ++i) {
        char* data = nullptr;
        uint32_t ip = 0;
        uint16_t port = 0;
        const int n = far_end.receive(data, ip, port);
        // Takes over the buffer at once, so that it is freed even when an assertion below leaves
        // the test early.
        std::unique_ptr<char[]> owned(data);
        // Each piece carries 16 bytes besides its payload, so the three datagrams measure 816, 816
        // and 16 bytes.
        ASSERT_EQ(n, static_cast<int>(16 + lengths[i])) << "piece " << i + 1;
        SIPCCMsg_OCXService_SubTrans piece;
        ASSERT_TRUE(CIPCCMsgExchanger().Deserialize(data, n, piece));
        // The sequence number itself is not prescribed; the pieces of one message only have to
        // share the first one's.
        if (i == 0) sequence = piece.sequence;
        EXPECT_EQ(piece.sequence, sequence);
        EXPECT_EQ(piece.pieceCount, 3);
        EXPECT_EQ(piece.pieceIndex, i + 1);
        // The offsets are 0, 800 and 1600. The last equals the length of the text, where substr
        // still gives an empty string rather than throwing.
        EXPECT_EQ(piece.payload, whole.substr(i * 800, lengths[i]));
    }

    ASSERT_TRUE(transport.send(kLoopback, to, false, kUnlimited, *sized_message(799)));
    char* data = nullptr;
    uint32_t ip = 0;
    uint16_t port = 0;
    const int n = far_end.receive(data, ip, port);
    std::unique_ptr<char[]> owned(data);
    EXPECT_EQ(n, 799) << "under 800 bytes a message goes as it is";
}

// Without a reader for a moment (plain mode has no thread of its own), the socket itself must hold
// a burst; every lost datagram would cost a re-send.
TEST(CreditUdpTransport, SocketHoldsABurstOfDatagrams)
{
    creditudp_transport plain(false, "0", "burst", link_scope::loopback);
    const int sender = bind_plain("127.0.0.1", 0);
    ASSERT_GE(sender, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = kLoopback;
    to.sin_port = net_port(plain.local_port());
    constexpr int kBurst = 64;
    // 64 datagrams of 1200 bytes make 76,800 bytes that must wait in the socket until the reading
    // loop starts. The plain socket sends each in one go, without cutting it at 800.
    const std::string datagram = encoded(*sized_message(1200));
    for (int i = 0; i < kBurst; ++i) {
        ASSERT_EQ(::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                           sizeof to),
                  static_cast<ssize_t>(datagram.size()));
    }
    ::close(sender);

    int got = 0;
    // At most 128 calls are made, so some may return no message, yet lost datagrams cannot keep
    // the loop going for ever.
    for (int i = 0; i < 2 * kBurst && got < kBurst; ++i) {
        std::unique_ptr<char[]> data;
        int32_t msg_class = 0, msg_type = 0;
        uint32_t ip = 0;
        uint16_t port = 0;
        std::string error;
        if (plain.receive(data, msg_class, msg_type, ip, port, error) > 0) ++got;
    }
    EXPECT_EQ(got, kBurst);
}

// Plain mode has no thread of its own either: the shared one hands its datagrams on as they came.
TEST(CreditUdpTransport, PlainTransportDeliversThroughTheSharedThread)
{
    inbox box;
    creditudp_bundle plain(into(box), false, "0", "plain", link_scope::loopback);
    plain.start();
    const int sender = bind_plain("127.0.0.1", 0);
    ASSERT_GE(sender, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = kLoopback;
    to.sin_port = net_port(plain.transport().local_port());
    const std::string datagram = encoded(*sized_message(40, 3));
    ASSERT_EQ(::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(datagram.size()));
    ::close(sender);
    const std::vector<received> got = box.wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg_type, 3);
    EXPECT_EQ(got[0].bytes, datagram);
}

TEST(CreditUdpTransport, ShortMessageIsAnError)
{
    log_capture log;
    creditudp_transport transport(true, "0", "agent", link_scope::network);
    CCreditUDP far_end;
    ASSERT_TRUE(far_end.open(0, 4096, 4096, false, true, "127.0.0.1"));
    // Five bytes hold the four of the message class and just one of the type's four, so the header
    // is incomplete.
    ASSERT_GT(far_end.send(kLoopback, net_port(transport.local_port()), "\x07\0\0\0\x01", 5, kUnlimited), 0);

    std::unique_ptr<char[]> data;
    int32_t msg_class = 0;
    int32_t msg_type = 0;
    uint32_t ip = 0;
    uint16_t port = 0;
    std::string error;
    EXPECT_EQ(transport.receive(data, msg_class, msg_type, ip, port, error), -1);
    EXPECT_FALSE(data);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(log.lines().find("recieve error msg, error"), std::string::npos);
}

TEST(CreditUdpTransport, PortThatCannotBeOpenedThrowsAnEmptyText)
{
    // The holder occupies the port on every local address without address reuse, so the transport
    // cannot open it as well.
    const int holder = bind_plain("0.0.0.0", 0);
    ASSERT_GE(holder, 0);
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&local), &size);
    const std::string taken = std::to_string(ntohs(local.sin_port));

    // Besides the taken port, the cases are a text with no number and one with letters after its
    // digits: "12ab" must not pass as 12.
    for (const std::string& port : {taken, std::string("port"), std::string("12ab")}) {
        try {
            creditudp_transport transport(true, port, "agent", link_scope::network);
            ADD_FAILURE() << "opened " << port;
        } catch (const std::string& text) {
            EXPECT_EQ(text, "");
        }
    }
    ::close(holder);
}

// A plain socket without address reuse binds 127.0.0.2 on the same port only when the transport
// holds 127.0.0.1 alone.
TEST(CreditUdpTransport, LocalLinkListensOnLoopbackOnly)
{
    creditudp_transport iface(true, "0", "iface", link_scope::loopback);
    const int beside = bind_plain("127.0.0.2", iface.local_port());
    EXPECT_GE(beside, 0);
    if (beside >= 0) ::close(beside);

    creditudp_transport agent(true, "0", "agent", link_scope::network);
    EXPECT_LT(bind_plain("127.0.0.2", agent.local_port()), 0);
}

TEST(CreditUdpTransport, LocalLinkTakesLoopbackSourcesOnly)
{
    struct source {
        const char* address;
        bool loopback;
    };
    const source cases[] = {
        {"127.0.0.1", true}, {"127.200.3.4", true}, {"127.255.255.255", true}, {"126.255.255.255", false},
        {"128.0.0.1", false}, {"10.0.0.1", false},  {"0.0.0.0", false},        {"192.168.1.127", false},
    };
    for (const source& s : cases) {
        EXPECT_EQ(accepts_source(link_scope::loopback, inet_addr(s.address)), s.loopback) << s.address;
        EXPECT_TRUE(accepts_source(link_scope::network, inet_addr(s.address))) << s.address;
    }
    EXPECT_EQ(bind_address(link_scope::loopback), "127.0.0.1");
    EXPECT_EQ(bind_address(link_scope::network), "0.0.0.0");
}

}  // namespace
