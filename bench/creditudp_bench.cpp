// Reliable messages on loopback: CCreditUDP against ENet's reliable channel, 1 and 16 peers sending
// to one receiver, with the same message sizes. "messages" counts messages per second delivered to
// the receiver; "round_trip" has every peer send one message that the receiver echoes, and gives the
// time until all echoes are back (rtt_us). Each pair of lines compares the two on the same case,
// and the closing lines give our speed against ENet's. Every socket, ours and ENet's, has the same
// send and receive buffer sizes.
#include "service/foundation/public/CreditUDP.h"

#include "peer_ratio.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const quorvex::transport_key kBenchKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// In network byte order, like receiver_port, so that address and port go to send() in the same
// form in which receive() reports a sender.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);
// With 16 peers one iteration is 16 * 100 = 1600 messages.
constexpr int kMessagesPerPeer = 100;  // per iteration of the "messages" case
constexpr int kMaxSends = 10;
constexpr int kSocketBuffer = 1 << 20;
constexpr double kMinTime = 0.3;  // seconds per case

using clock_type = std::chrono::steady_clock;

// One iteration is one message out and back for all peers, so the figure is the time until the
// last echo is in, not a time per message: 0.5 s over 1000 iterations gives 500 us, with 1 peer or
// with 16.
void report_round_trip(benchmark::State& state, clock_type::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    state.counters["rtt_us"] = benchmark::Counter(seconds * 1e6 / static_cast<double>(state.iterations()));
}

// CCreditUDP: one receiver and the peers, each on its own port.
struct credit_net {
    std::unique_ptr<CCreditUDP> receiver;
    std::vector<std::unique_ptr<CCreditUDP>> peers;
    uint16_t receiver_port = 0;

    // Port 0 lets the system pick a free port. The receiver is opened first because its port,
    // turned into network order here, is where the peers send.
    explicit credit_net(int peer_count)
    {
        receiver = std::make_unique<CCreditUDP>(kBenchKey, CreditUDP::options{});
        receiver->open(0, kSocketBuffer, kSocketBuffer, false, true, "127.0.0.1");
        receiver_port = htons(static_cast<uint16_t>(receiver->local_port()));
        for (int i = 0; i < peer_count; ++i) {
            peers.push_back(std::make_unique<CCreditUDP>(kBenchKey, CreditUDP::options{}));
            peers.back()->open(0, kSocketBuffer, kSocketBuffer, false, true, "127.0.0.1");
        }
    }

    // Takes one message and drops its content. The buffer that receive() hands over belongs to the
    // caller and is freed here; data starts as null, so the delete is harmless when nothing was
    // handed over. Zero bytes still count as a message, only a negative result is a failure.
    static bool take(CCreditUDP& socket, uint32_t& ip, uint16_t& port)
    {
        char* data = nullptr;
        const int n = socket.receive(data, ip, port);
        delete[] data;
        return n >= 0;
    }
};

// One thread both sends and receives: it sends the whole batch, with the peers taking turns, and
// only then drains the receiver. A send() that waited for the receiver's caller to take the
// message would therefore never return.
void BM_CreditUDP_Messages(benchmark::State& state)
{
    const int peer_count = static_cast<int>(state.range(0));
    const std::string message(static_cast<size_t>(state.range(1)), 'm');
    credit_net net(peer_count);
    const int per_iteration = peer_count * kMessagesPerPeer;
    for (auto _ : state) {
        for (int m = 0; m < kMessagesPerPeer; ++m) {
            for (auto& peer : net.peers) {
                peer->send(kLoopback, net.receiver_port, message.data(), static_cast<int>(message.size()), kMaxSends);
            }
        }
        uint32_t ip = 0;
        uint16_t port = 0;
        for (int i = 0; i < per_iteration; ++i) {
            if (!credit_net::take(*net.receiver, ip, port)) {
                state.SkipWithError("a message was lost");
                // Leaving the loop by hand is needed, since a ranged for over the state would
                // otherwise run its remaining iterations after the error.
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * per_iteration);
}

void BM_CreditUDP_RoundTrip(benchmark::State& state)
{
    const int peer_count = static_cast<int>(state.range(0));
    const std::string message(static_cast<size_t>(state.range(1)), 'r');
    credit_net net(peer_count);
    std::atomic<bool> stop{false};
    // The echo needs its own thread because the benchmark's thread waits in the peers' receive()
    // meanwhile. It captures by reference, so it must be joined before net and stop go out of
    // scope.
    std::thread echo([&] {
        while (!stop) {
            char* data = nullptr;
            uint32_t ip = 0;
            uint16_t port = 0;
            const int n = net.receiver->receive(data, ip, port);
            // Sent back from the same buffer, which is freed on the next line, so send() must be
            // done with it when it returns.
            if (n >= 0) net.receiver->send(ip, port, data, n, kMaxSends);
            delete[] data;
        }
    });

    const auto start = clock_type::now();
    for (auto _ : state) {
        // All messages go out before the first echo is awaited, so the round trips overlap; an
        // echo that arrives out of turn waits in its own peer's socket.
        for (auto& peer : net.peers) {
            peer->send(kLoopback, net.receiver_port, message.data(), static_cast<int>(message.size()), kMaxSends);
        }
        uint32_t ip = 0;
        uint16_t port = 0;
        for (auto& peer : net.peers) {
            if (!credit_net::take(*peer, ip, port)) {
                state.SkipWithError("an echo was lost");
                break;
            }
        }
    }
    report_round_trip(state, clock_type::now() - start);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * peer_count);
    // The flag is set before close(), so that the echo thread, once back from receive(), finds it
    // set and leaves its loop.
    stop = true;
    net.receiver->close();
    echo.join();
}

// ENet sets its own buffer sizes at creation; ours are given to open().
ENetHost* enet_host(const ENetAddress* address, size_t peer_count)
{
    // One channel, number 0, which all sends here use; the two zeros leave the bandwidth unlimited
    // in both directions.
    ENetHost* host = enet_host_create(address, peer_count, 1, 0, 0);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, kSocketBuffer);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, kSocketBuffer);
    return host;
}

// ENet: the receiver host serviced by its own thread, the peers' hosts by the benchmark's thread.
struct enet_net {
    ENetHost* receiver = nullptr;
    std::vector<ENetHost*> hosts;
    std::vector<ENetPeer*> links;  // each peer host's connection to the receiver

    explicit enet_net(int peer_count)
    {
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = 0;
        receiver = enet_host(&address, static_cast<size_t>(peer_count));
        // Reads back the port the system chose for port 0. The call overwrites the whole address,
        // so the host is set again after it.
        enet_socket_get_address(receiver->socket, &address);
        enet_address_set_host(&address, "127.0.0.1");
        for (int i = 0; i < peer_count; ++i) {
            hosts.push_back(enet_host(nullptr, 1));
            // This only starts the handshake; connect_all() carries it through.
            links.push_back(enet_host_connect(hosts.back(), &address, 1, 0));
        }
        connect_all();
    }

    // A connection is part of its host and goes with it, so links needs no cleanup. The thread
    // from serve() uses the receiver and must have been joined by now.
    ~enet_net()
    {
        for (ENetHost* host : hosts) enet_host_destroy(host);
        enet_host_destroy(receiver);
    }

    // ENet makes progress only while a host is serviced, so this one thread alternates between
    // both ends until each has reported its connections: with 16 peers, 16 connected and 16
    // accepted. The 1 ms wait on the receiver keeps the loop from spinning.
    void connect_all()
    {
        size_t connected = 0;
        size_t accepted = 0;
        ENetEvent event;
        while (connected < hosts.size() || accepted < hosts.size()) {
            for (ENetHost* host : hosts) {
                while (enet_host_service(host, &event, 0) > 0) connected += event.type == ENET_EVENT_TYPE_CONNECT;
            }
            while (enet_host_service(receiver, &event, 1) > 0) accepted += event.type == ENET_EVENT_TYPE_CONNECT;
        }
    }

    // Only queues the packet, which then belongs to ENet; it leaves when the sending host is next
    // serviced or flushed.
    static void send(ENetPeer* to, const std::string& message)
    {
        enet_peer_send(to, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
    }

    // Runs the receiver until stopped, counting messages and, when echoing, sending each one back.
    std::thread serve(std::atomic<bool>& stop, std::atomic<int64_t>& received, bool echo)
    {
        // Holds references to stop and received and uses the receiver, so all three must outlive
        // the thread. ENet hosts have no locking of their own: from here until the join, no other
        // thread may touch the receiver.
        return std::thread([this, &stop, &received, echo] {
            ENetEvent event;
            while (!stop) {
                // The 1 ms limit lets the thread notice stop soon even when nothing arrives.
                if (enet_host_service(receiver, &event, 1) <= 0 || event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                if (echo) {
                    enet_peer_send(event.peer, 0,
                                   enet_packet_create(event.packet->data, event.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
                    // Without the flush the echo could stay queued while further events already
                    // received are handed out.
                    enet_host_flush(receiver);
                }
                // A received packet belongs to whoever takes the event; the echo carries its own
                // copy of the bytes.
                enet_packet_destroy(event.packet);
                ++received;
            }
        });
    }
};

void BM_ENet_Messages(benchmark::State& state)
{
    const int peer_count = static_cast<int>(state.range(0));
    const std::string message(static_cast<size_t>(state.range(1)), 'm');
    enet_net net(peer_count);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> received{0};
    std::thread server = net.serve(stop, received, false);
    const int per_iteration = peer_count * kMessagesPerPeer;
    // A running total, as received is never reset: with 16 peers the third iteration waits for
    // 4800.
    int64_t expected = 0;
    ENetEvent event;
    for (auto _ : state) {
        for (int m = 0; m < kMessagesPerPeer; ++m) {
            for (ENetPeer* link : net.links) enet_net::send(link, message);
        }
        expected += per_iteration;
        while (received < expected) {
            for (ENetHost* host : net.hosts) {
                // Servicing is what sends the queued packets, reads the acknowledgements and
                // repeats lost packets, so it must go on until the receiver has counted
                // everything.
                while (enet_host_service(host, &event, 0) > 0) {
                }
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * per_iteration);
    stop = true;
    server.join();
}

void BM_ENet_RoundTrip(benchmark::State& state)
{
    const int peer_count = static_cast<int>(state.range(0));
    const std::string message(static_cast<size_t>(state.range(1)), 'r');
    enet_net net(peer_count);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> received{0};
    std::thread server = net.serve(stop, received, true);

    const auto start = clock_type::now();
    ENetEvent event;
    for (auto _ : state) {
        for (size_t i = 0; i < net.hosts.size(); ++i) {
            enet_net::send(net.links[i], message);
            // Sends at once, so the receiver can work on the first messages while the later ones
            // are still being queued.
            enet_host_flush(net.hosts[i]);
        }
        for (ENetHost* host : net.hosts) {
            bool echoed = false;
            while (!echoed) {
                // Other events are passed over; just a received packet ends the wait for this
                // host.
                if (enet_host_service(host, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(event.packet);
                    echoed = true;
                }
            }
        }
    }
    report_round_trip(state, clock_type::now() - start);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * peer_count);
    stop = true;
    server.join();
}

}  // namespace

int main(int argc, char** argv)
{
    if (enet_initialize() != 0) return 1;
    const struct {
        const char* name;
        void (*credit)(benchmark::State&);
        void (*enet)(benchmark::State&);
    } cases[] = {
        {"messages", BM_CreditUDP_Messages, BM_ENet_Messages},
        {"round_trip", BM_CreditUDP_RoundTrip, BM_ENet_RoundTrip},
    };
    for (const auto& c : cases) {
        for (const int peers : {1, 16}) {
            for (const int size : {100, 1000}) {
                for (const bool credit : {true, false}) {
                    const std::string name = std::string(c.name) + (credit ? "/CreditUDP" : "/ENet");
                    // Registers 16 benchmarks: 2 cases, 2 peer counts, 2 sizes and 2 libraries,
                    // with the two libraries next to each other for the same case. Wall-clock time
                    // is used because part of the work is done on other threads, which the
                    // benchmark thread's CPU time would miss.
                    benchmark::RegisterBenchmark(name.c_str(), credit ? c.credit : c.enet)
                        ->Args({peers, size})
                        ->ArgNames({"peers", "size"})
                        ->MinTime(kMinTime)
                        ->UseRealTime();
                }
            }
        }
    }
    // These names must match the ones registered above, without the argument part.
    const int result = peer_ratio::run(argc, argv,
                                       {{"messages/CreditUDP", "messages/ENet"}, {"round_trip/CreditUDP", "round_trip/ENet"}});
    enet_deinitialize();
    return result;
}
