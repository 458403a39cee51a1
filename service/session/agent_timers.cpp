#include "service/foundation/Logging.h"
#include "service/foundation/string_utils.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent.h"
#include "service/session/decode_message.h"
#include "service/session/agent_states.h"
#include "service/session/agent_timers.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/skill_groups.h"
#include "service/session/session_timers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace quorvex {

namespace {

constexpr uint32_t kQueueQueryMs = 5000;
constexpr uint32_t kTollReminderMs = 2 * 60 * 60 * 1000;
constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kTollReminderKind = 12;
constexpr int32_t kTollExitKind = 13;
constexpr int16_t kTollReminderInfo = 27;

// atoi's reading, held to the int32 range instead of overflowing.
int64_t read_number(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return std::clamp<long long>(value, INT32_MIN, INT32_MAX);
}

void cancel_timer(uint64_t& id)
{
    if (id != 0) session_timers().cancel(id);
    id = 0;
}


}  // namespace

int32_t toll_exit_delay_seconds(const std::string& login_time)
{
    const std::vector<std::string> date_time = split_string(login_time, " ");
    if (date_time.size() < 2) return -1;
    const std::vector<std::string> clock = split_string(date_time[1], ":");
    if (clock.size() < 3) return -1;
    const int64_t delay = kSecondsPerDay - read_number(clock[0]) * 3600 - read_number(clock[1]) * 60 -
                       read_number(clock[2]);
    // A time outside the day would give a deadline in the past or days away.
    return delay < 0 || delay > kSecondsPerDay ? -1 : static_cast<int32_t>(delay);
}

void agent::start_query_call_queue_timer()
{
    cancel_timer(queue_timer);
    // A weak reference: the timer must not keep the agent alive.
    std::weak_ptr<agent> weak_self = weak_from_this();
    queue_timer = session_timers().add(kQueueQueryMs, [weak_self] {
        if (const std::shared_ptr<agent> self = weak_self.lock()) self->on_query_call_queue_timer();
    });
    LOG_DEBUG << "start query call queue timer, interval=5000ms";
}

void agent::stop_query_call_queue_timer()
{
    LOG_DEBUG << "stop query call queue timer";
    cancel_timer(queue_timer);
}

void agent::on_query_call_queue_timer()
{
    queue_timer = 0;  // this entry has fired
    if (agent_state != NoLogin && agent_state != Waiting) {
        const conf& c = *configuration;
        const server_endpoint acd = acd_server(c);
        send_get_calling_queue_info(acd.ip, acd.port, transport, first_skill_group_entry(c),
                                    c.loginSucc.agentName_Return);
    }
    start_query_call_queue_timer();
}

QUORVEX_HANDLER(agent::on_ACD_CallingQueueInfo)
{
    if (!is_from(acd_server(*configuration), ip, port)) {
        LOG_WARN << "queue size not from the ACD dropped";
        return true;
    }
    SIPCCMsg_ACD_CallingQueueInfo info;
    if (!decode_or_drop(data, length, info)) return true;
    if (agent_state == Waiting || agent_state == ForeProcess || agent_state == BackProcess)
        LOG_INFO << "排队数：" << info.userNumInQueue;
    notify_queue_size(info.userNumInQueue);
    return true;
}

void agent::start_toll_timer(int32_t kind, const std::string& login_time)
{
    std::weak_ptr<agent> weak_self = weak_from_this();
    if (kind == kTollReminderKind) {
        LOG_INFO << "start toll timer,type  =" << kind;
        cancel_timer(toll_timers[0]);
        toll_timers[0] = session_timers().add(kTollReminderMs, [weak_self] {
            const std::shared_ptr<agent> self = weak_self.lock();
            if (!self) return;
            self->toll_timers[0] = 0;
            self->notify_event_user_login_info(kTollReminderInfo, std::string());
        });
    } else if (kind == kTollExitKind) {
        LOG_INFO << "start toll timer,type  =" << kind << " ,login_time=" << login_time;
        cancel_timer(toll_timers[1]);
        const int32_t delay = toll_exit_delay_seconds(login_time);
        if (delay < 0) return;
        toll_timers[1] = session_timers().add(static_cast<uint32_t>(delay) * 1000u,
                                              [weak_self] { on_toll_exit(weak_self); });
    }
}

void agent::on_toll_exit(const std::weak_ptr<agent>& weak_self)
{
    const std::shared_ptr<agent> self = weak_self.lock();
    if (!self) return;
    self->toll_timers[1] = 0;
    LOG_INFO << "on_toll_exit!";
    self->action_logout(nullptr, Class_FuncCall, dispidActionLogout, nullptr, 0, 0, 0);
}

}  // namespace quorvex
