#include "service/speech/BoringSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quorvex::BoringSocket;
using quorvex::BoringSocketData;

constexpr auto kWait = 5s;  // a passing test never waits it out

// The events of one socket, as its worker delivers them.
class event_log {
public:
    BoringSocket::event_callback callback()
    {
        return [this](const BoringSocketData& event) {
            const std::lock_guard<std::mutex> guard(lock_);
            events_.push_back(event);
            changed_.notify_all();
        };
    }
    // The first event of the kind after the first `skip` of them; kind to_send when none came.
    BoringSocketData wait_for(int32_t kind, size_t skip = 0)
    {
        std::unique_lock<std::mutex> lock(lock_);
        BoringSocketData found;
        changed_.wait_for(lock, kWait, [&] {
            size_t seen = 0;
            for (const BoringSocketData& event : events_) {
                if (event.kind == kind && seen++ == skip) {
                    found = event;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    size_t count(int32_t kind)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        size_t n = 0;
        for (const BoringSocketData& event : events_) n += event.kind == kind;
        return n;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<BoringSocketData> events_;
};

// A loopback socket of the given type on a port of the system's choice; its address in network order.
int loopback_socket(int type, sockaddr_in& address)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (type == SOCK_STREAM) ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return fd;
}

std::string read_exactly(int fd, size_t bytes)
{
    std::string got;
    char buffer[4096];
    while (got.size() < bytes) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 5000) <= 0) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// What is sent while the connection is being made waits for it and leaves in order, a send larger
// than a read included; the peer's data and its close come back as events.
TEST(BoringSocket, TcpSendsWaitForTheConnectionAndKeepTheirOrder)
{
    sockaddr_in peer{};
    const int listener = loopback_socket(SOCK_STREAM, peer);
    event_log events;
    BoringSocket socket;
    ASSERT_EQ(socket.Open(BoringSocket::tcp, events.callback(), peer.sin_addr.s_addr, peer.sin_port), 0);
    const std::string big(3000, 'b');
    EXPECT_EQ(socket.Send("first,", 6), 6);
    EXPECT_EQ(socket.Send(big.data(), static_cast<int32_t>(big.size())), 3000);
    EXPECT_EQ(socket.Send(",last", 5), 5);
    EXPECT_EQ(socket.Send("", 0), -1);

    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(read_exactly(accepted, 3011), "first," + big + ",last");
    EXPECT_EQ(events.wait_for(BoringSocketData::connected).kind, BoringSocketData::connected);
    EXPECT_TRUE(socket.is_connected());

    ::send(accepted, "reply", 5, MSG_NOSIGNAL);
    const BoringSocketData reply = events.wait_for(BoringSocketData::tcp_received);
    EXPECT_EQ(std::string(reply.data.begin(), reply.data.end()), "reply");
    ::close(accepted);
    EXPECT_EQ(events.wait_for(BoringSocketData::closed).kind, BoringSocketData::closed);
    EXPECT_FALSE(socket.is_connected());
    ::close(listener);
}

// Datagrams go to the remote address from the socket's own port; each one that comes back is an
// event with its sender, except one longer than a read, which is not passed on cut short.
TEST(BoringSocket, UdpDatagramsBothWays)
{
    sockaddr_in peer{};
    const int far = loopback_socket(SOCK_DGRAM, peer);
    event_log events;
    BoringSocket socket;
    ASSERT_EQ(socket.Open(BoringSocket::udp, events.callback(), peer.sin_addr.s_addr, peer.sin_port), 0);
    ASSERT_NE(socket.local_port(), 0);
    EXPECT_EQ(socket.Send("abc", 3), 3);
    char buffer[64];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    pollfd wait{far, POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 5000), 1);
    ASSERT_EQ(::recvfrom(far, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(from.sin_port, socket.local_port());

    const std::string oversize(BoringSocket::kReadSize + 1, 'o');
    for (const std::string& datagram : {std::string("xyz"), oversize, std::string("end")})
        ::sendto(far, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
    const BoringSocketData last = events.wait_for(BoringSocketData::udp_received, 1);
    EXPECT_EQ(std::string(last.data.begin(), last.data.end()), "end");
    EXPECT_EQ(last.ip, peer.sin_addr.s_addr);
    EXPECT_EQ(last.port, peer.sin_port);
    EXPECT_EQ(events.count(BoringSocketData::udp_received), 2u);
    ::close(far);
}

// A second open starts afresh: a new socket toward the new address, nothing left of the old queue.
TEST(BoringSocket, ReopenStartsAfresh)
{
    sockaddr_in first{}, second{};
    const int old_listener = loopback_socket(SOCK_STREAM, first);
    const int far = loopback_socket(SOCK_DGRAM, second);
    event_log events;
    BoringSocket socket;
    ASSERT_EQ(socket.Open(BoringSocket::tcp, events.callback(), first.sin_addr.s_addr, first.sin_port), 0);
    socket.Send("old", 3);
    ASSERT_EQ(socket.Open(BoringSocket::udp, events.callback(), second.sin_addr.s_addr, second.sin_port), 0);
    EXPECT_FALSE(socket.is_connected());
    socket.Send("new", 3);
    char buffer[16];
    pollfd wait{far, POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 5000), 1);
    ASSERT_EQ(::recv(far, buffer, sizeof buffer, 0), 3);
    EXPECT_EQ(std::string(buffer, 3), "new");
    EXPECT_EQ(::poll(&wait, 1, 100), 0);  // and nothing else
    socket.Close();
    EXPECT_EQ(socket.local_port(), 0);
    EXPECT_EQ(socket.Send("late", 4), -1);
    ::close(far);
    ::close(old_listener);
}

std::set<std::string> task_ids()
{
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(task.path().filename());
    return ids;
}

long voluntary_switches(const std::string& task)
{
    std::ifstream in("/proc/self/task/" + task + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

// Nothing polls: with nothing to send or receive the worker sleeps until the socket or a close wakes it.
TEST(BoringSocket, AnIdleWorkerSleeps)
{
    sockaddr_in peer{};
    const int far = loopback_socket(SOCK_DGRAM, peer);
    event_log events;
    BoringSocket socket;
    const std::set<std::string> before = task_ids();
    ASSERT_EQ(socket.Open(BoringSocket::udp, events.callback(), peer.sin_addr.s_addr, peer.sin_port), 0);
    std::string worker;
    for (const std::string& id : task_ids())
        if (!before.count(id)) worker = id;
    ASSERT_FALSE(worker.empty());
    std::this_thread::sleep_for(20ms);  // settled in its wait
    const long woken = voluntary_switches(worker);
    std::this_thread::sleep_for(200ms);  // a 10 ms tick would wake it 20 times
    EXPECT_LE(voluntary_switches(worker) - woken, 1);
    socket.Close();  // rung out of its wait, not waiting for a tick
    ::close(far);
}

}  // namespace
