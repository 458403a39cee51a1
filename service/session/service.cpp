#include "service/session/service.h"

#include "service/foundation/Logging.h"
#include "service/foundation/Timer.h"
#include "service/foundation/background_jobs.h"
#include "service/protocol/control_link_ids.h"
#include "platform/crash_dump.h"
#include "platform/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace quorvex {

namespace {

// The exit path pauses 500 ms after the logout; a loop that has not ended it by then is stuck.
constexpr std::chrono::seconds kSignalExitBound{5};
constexpr int kSignalExitStuck = 1;
// Jobs on their own threads report to the agent's loop: the service waits for them before it ends,
// at most this long (the dial check gives up after 2 s).
constexpr std::chrono::seconds kBackgroundJobsBound{5};

}  // namespace

service::service(const std::vector<std::string>& command_line, std::string access_code,
                 std::shared_ptr<call_actions> calls)
    : iface(this, "0")
{
    agent = std::make_shared<quorvex::agent>(&iface, this, command_line, std::move(access_code));
    agent->calls = std::move(calls);
    agent->set_control_transport(iface.transport());
    set_handler([this](const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                       const char* data, int32_t length, uint32_t ip, uint16_t port) {
        on_transport_msg(transport, msg_class, msg_type, data, length, ip, port);
    });
}

service::~service()
{
    set_handler(nullptr);
    agent.reset();
}

void service::on_transport_msg(const std::shared_ptr<transport_client>& transport, int32_t msg_class,
                               int32_t msg_type, const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    agent->dispatch(transport, msg_class, msg_type, data, length, ip, port);
}

void service::run()
{
    // Deadlines come in through the loop's own wait; the timer keeps a thread only without a timerfd.
    const timer_service::dispatcher to_loop = [this](timer_service::callback due) { post(std::move(due)); };
    if (Timer::start(to_loop, *this) == timer_service::kNoTimerFd) Timer::start(to_loop);
    agent->start_ocx_heart_beat();
    ipccmsg_loop::run();
    LOG_INFO << "main_loop have stop!";
    Timer::stop();
    LOG_INFO << "timer have stop!";
}

void service::exit_on_signal(int signal)
{
    LOG_INFO << "signal " << signal << " received: logging out and ending";
    // The bound needs a thread other than the loop, which may be the one stuck; it lives only from
    // the first stop signal on.
    static std::atomic<bool> bounded{false};
    if (!bounded.exchange(true)) {
        std::thread([] {
            const platform::crash_dump::thread_signal_stack signal_stack;
            std::this_thread::sleep_for(kSignalExitBound);
            LOG_WARN << "the exit did not end the process in time; ending now";
            _exit(kSignalExitStuck);
        }).detach();
    }
    run_in_loop([this] { agent->action_exit(agent->transport, Class_FuncCall, dispidExit, nullptr, 0, 0, 0); });
}

void service::take_stop_signals(platform::stop_signals& signals)
{
    const int fd = signals.descriptor();
    if (fd < 0) {
        LOG_WARN << "stop signals cannot be watched";
        return;
    }
    watch(fd, [this, &signals] {
        if (const int signal = signals.take_signal(); signal != 0) exit_on_signal(signal);
    });
}

void run_service(const std::vector<std::string>& command_line, std::string access_code,
                 std::shared_ptr<call_actions> calls, platform::stop_signals* signals)
{
    LOG_INFO << "普通进程模式运行.";
    std::unique_ptr<service> s;
    try {
        s = std::make_unique<service>(command_line, std::move(access_code), std::move(calls));
    } catch (...) {
        LOG_INFO << "启动服务失败请检查端口是否被占用";
    }
    if (!s) return;
    if (signals != nullptr) s->take_stop_signals(*signals);
    s->run();
    if (!wait_for_background_jobs(kBackgroundJobsBound)) LOG_WARN << "background jobs still running at exit";
}

}  // namespace quorvex
