// The agent session's message path: received datagrams per second from the transport through the
// loop to the agent's map dispatch, and the time one message takes, each beside a bare hand-off
// between two threads through a locked queue (the floor). Then the idle cost of a running service
// that only exchanges heart beats with its control: CPU time per minute and resident memory.

#include "service/foundation/byte_order.h"
#include "service/foundation/messaging/transport_client.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent.h"
#include "service/session/iface.h"
#include "service/session/ipccmsg_loop.h"
#include "standins/corvane/control.h"
#include "process_usage.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kBatch = 1000;
constexpr int32_t kHeadBytes = 8;

// The floor: one thread hands tasks to another through a locked queue.
class bare_queue {
public:
    void push(std::function<void()> f)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(f));
        signal_.notify_one();
    }
    std::function<void()> pop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        signal_.wait(lock, [this] { return !tasks_.empty(); });
        auto f = std::move(tasks_.front());
        tasks_.pop_front();
        return f;
    }

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    std::deque<std::function<void()>> tasks_;
};

class counter {
public:
    void add()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        signal_.notify_all();
    }
    void wait_for(int64_t n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        signal_.wait(lock, [&] { return count_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    int64_t count_ = 0;
};

void BM_BareQueueHandoff(benchmark::State& state)
{
    bare_queue q;
    counter done;
    std::thread consumer([&] {
        for (;;) {
            auto f = q.pop();
            if (!f) return;
            f();
        }
    });
    int64_t sent = 0;
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) q.push([&] { done.add(); });
        sent += batch;
        done.wait_for(sent);
    }
    q.push(nullptr);
    consumer.join();
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_BareQueueHandoff)->Arg(1)->Arg(kBatch)->UseRealTime();

class null_iface : public quorvex::base_iface {
public:
    bool send(const char*, int32_t, uint32_t, uint16_t) override { return true; }
};

// A loop on its own thread whose handler dispatches into an agent, and a control-side transport
// that sends heart-beat answers (the agent's map takes them) to the loop's transport.
struct message_path {
    null_iface link;
    std::unique_ptr<quorvex::ipccmsg_loop> loop;
    std::shared_ptr<quorvex::agent> agent;
    std::shared_ptr<quorvex::transport_client> service_side;
    std::shared_ptr<quorvex::transport_client> control_side;
    counter handled;
    std::thread runner;

    message_path()
    {
        setenv("ORVANTEL_COMMON_DOCUMENTS", "/tmp/orvantel_session_bench", 1);
        control_side = quorvex::transport_client::create(0, true, "control", quorvex::link_scope::loopback);
        loop = std::make_unique<quorvex::ipccmsg_loop>();
        agent = std::make_shared<quorvex::agent>(
            &link, loop.get(), std::vector<std::string>{"Quorvex", std::to_string(control_side->local_port())}, "");
        service_side = quorvex::transport_client::create(0, true, "iface", quorvex::link_scope::loopback);
        service_side->set_callback([this](const std::shared_ptr<quorvex::transport_client>& t, int32_t c, int32_t ty,
                                          std::unique_ptr<char[]> d, int32_t n, uint32_t ip, uint16_t port) {
            loop->on_transport_msg(t, c, ty, std::move(d), n, ip, port);
        });
        loop->set_handler([this](const std::shared_ptr<quorvex::transport_client>& t, int32_t c, int32_t ty,
                                 const char* d, int32_t n, uint32_t ip, uint16_t port) {
            agent->dispatch(t, c, ty, d, n, ip, port);
            handled.add();
        });
        runner = std::thread([this] { loop->run(); });
    }
    ~message_path()
    {
        loop->post(nullptr);
        runner.join();
        service_side->set_callback(nullptr);
    }

    void send_one()
    {
        char resp[kHeadBytes];
        quorvex::put_le32(resp, quorvex::Class_OCXHeart);
        quorvex::put_le32(resp + 4, quorvex::Type_OCXHeart_Resp);
        control_side->send_raw(resp, kHeadBytes, htonl(INADDR_LOOPBACK),
                               htons(static_cast<uint16_t>(service_side->local_port())));
    }
};

void BM_TransportToDispatch(benchmark::State& state)
{
    message_path path;
    int64_t sent = 0;
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) path.send_one();
        sent += batch;
        path.handled.wait_for(sent);
    }
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_TransportToDispatch)->Arg(1)->Arg(kBatch)->UseRealTime();

// A running service that only beats: measured over a few seconds and scaled to a minute.
void BM_IdleService(benchmark::State& state)
{
    const std::string root = "/tmp/orvantel_session_bench_idle_" + std::to_string(getpid());
    const std::vector<std::string> env = {"ORVANTEL_COMMON_DOCUMENTS=" + root, "XDG_RUNTIME_DIR=/tmp"};
    constexpr auto kWindow = 4s;
    double cpu_per_minute = 0, rss = 0;
    for (auto _ : state) {
        corvane::control c(nullptr);
        if (!c.open() || !c.start_service(QUORVEX_PROGRAM, env) || !c.wait_for_heart_beats(1, 5s)) {
            state.SkipWithError("the service did not start");
            return;
        }
        const double before = process_usage::cpu_seconds(c.service_pid());
        std::this_thread::sleep_for(kWindow);
        const double used = process_usage::cpu_seconds(c.service_pid()) - before;
        cpu_per_minute = used * (60.0 / std::chrono::duration<double>(kWindow).count());
        rss = process_usage::resident_kb(c.service_pid());
    }
    state.counters["cpu_s_per_min"] = cpu_per_minute;
    state.counters["rss_kb"] = rss;
}
BENCHMARK(BM_IdleService)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
