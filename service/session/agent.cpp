/*
 * Takes in the messages of the service and decides what follows when an action ends. A message
 * must first pass admits, which checks the control's address and the access code, before an action
 * or a handler sees it. An action reports its end through the on_action_ methods; these take it
 * off the agent before they start a successor or send an event. A timer that re-arms itself
 * watches whether the control still answers. The agent must be owned by a shared_ptr before
 * start_ocx_heart_beat runs, because the timer holds only a weak reference to it.
 */
#include "service/session/agent.h"

#include "platform/tick_count.h"
#include "service/foundation/Logging.h"
#include "service/foundation/ini_file.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/control_link_messages.h"
#include "service/protocol/msg_names.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/state_names.h"
#include "service/session/iface.h"
#include "service/session/ipccmsg_loop.h"
#include "service/session/login.h"
#include "service/session/login_info.h"
#include "service/session/logout.h"
#include "service/session/session_timers.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <utility>

namespace quorvex {
namespace {

constexpr const char* kRouteProbeAddress = "1.1.1.1";
constexpr const char* kUnsetAddress = "0.0.0.0";
constexpr size_t kPortArgumentCount = 2;  // the program and the port
constexpr long kMaxPort = 65535;

// The port argument as a decimal number; 0 when it is not one.
uint16_t parse_port(const std::string& text)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Text left over after the digits gives 0, so "6000x" is no port. The range test comes before
    // the cast, which would otherwise turn 65537 into port 1.
    if (text.empty() || *end != '\0' || value < 0 || value > kMaxPort) return 0;
    return static_cast<uint16_t>(value);
}

}  // namespace

// Reads the wall clock, not a steady one, so the difference of two readings can jump or turn
// negative. One second is 10,000,000 ticks.
int64_t agent::system_ticks()
{
    using ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

agent::agent(base_iface* iface_link, ipccmsg_loop* service_loop, const std::vector<std::string>& command_line,
             std::string access_code, clock now)
    : loop(service_loop), iface(iface_link), access_code_(std::move(access_code)), now_(std::move(now))
{
    // The cast to 32 bits makes the counter wrap after about 49.7 days, so tick values may be
    // compared only by unsigned subtraction.
    tick_ms = [] { return static_cast<uint32_t>(platform::tick_count()); };
    transport = transport_client::create(0, true, "agent", link_scope::network);
    configuration = std::make_unique<conf>();
    login_info = std::make_shared<quorvex::login_info>();
    // The callback captures the loop and not the agent, so it neither keeps the agent alive nor
    // touches it directly. The loop has to outlive the callback.
    transport->set_callback([service_loop](const std::shared_ptr<transport_client>& t, int32_t msg_class,
                                           int32_t msg_type, std::unique_ptr<char[]> data, int32_t length,
                                           uint32_t ip, uint16_t port) {
        service_loop->on_transport_msg(t, msg_class, msg_type, std::move(data), length, ip, port);
    });

    {
        ini_file ini;
        configuration->sipPhoneIp = ini.get_string("SipPhone", "SipPhoneIP");
        if (configuration->sipPhoneIp.empty() || configuration->sipPhoneIp == kUnsetAddress) {
            configuration->sipPhoneIp = get_local_ip(inet_addr(kRouteProbeAddress));
        }
        const int32_t sip_port = ini.get_int("SipPhone", "SipPhonePort");
        configuration->sipPhonePort = sip_port != 0 ? static_cast<uint16_t>(sip_port) : kDefaultSipPhonePort;
    }

    // With any other number of arguments control_port stays 0, and from_control then matches no
    // sender.
    if (command_line.size() == kPortArgumentCount) {
        control_ip = htonl(INADDR_LOOPBACK);
        const uint16_t port = parse_port(command_line[1]);
        // Kept in network order because from_control compares it with a received port without
        // converting. Text that is no port leaves 0 here too.
        control_port = htons(port);
        LOG_DEBUG << "初始化OCX的端口 " << port;
    }
    LOG_DEBUG << "agent constructe";
}

agent::~agent()
{
    LOG_DEBUG << "agent destructe";
    // No timer of the agent may fire into a destroyed agent.
    for (uint64_t id : {ocx_heart_beat_timer, queue_timer, toll_timers[0], toll_timers[1], one_key_switch_timer}) {
        // An id of 0 means that no timer was stored there.
        if (id != 0) session_timers().cancel(id);
    }
    // The transport is shared and may live on after the agent, so its callback is taken away
    // explicitly.
    if (transport) transport->set_callback(nullptr);
    if (speech_scripts_on_) stop_speech_scripts();
}

void agent::set_control_transport(std::shared_ptr<transport_client> t) { control_transport_ = std::move(t); }

bool agent::from_control(uint32_t ip, uint16_t port) const
{
    // Port 0 stands for an unknown control and never matches, even if a message arrives with port
    // 0. All values are in network order.
    return control_port != 0 && ip == htonl(INADDR_LOOPBACK) && port == control_port;
}

// Calls and heart-beat answers come only from the control's own address and port, and no call but
// the access-code call is taken before the access code matched.
bool agent::admits(const std::shared_ptr<transport_client>& t, int32_t msg_class, int32_t msg_type, uint32_t ip,
                   uint16_t port) const
{
    const bool control_class = msg_class == Class_FuncCall || msg_class == Class_OCXHeart;
    // Two conditions lead to the address check: the message class, whatever transport it came on,
    // and the control's transport, whatever the class.
    const bool control_link = control_transport_ != nullptr && t == control_transport_;
    if ((control_class || control_link) && !from_control(ip, port)) {
        LOG_WARN << "message not from the control dropped, " << msg_class_name(msg_class) << ", "
                 << msg_name(msg_class, msg_type) << ", ip: " << ip_to_string(ip)
                 << ", port: " << static_cast<unsigned int>(ntohs(port));
        return false;
    }
    // The access-code call is exempt because it is what sets access_granted_; without the
    // exemption the link could never open.
    if (msg_class == Class_FuncCall && msg_type != dispidInitialize && !access_granted_) {
        LOG_WARN << "call before the access code dropped, " << msg_name(msg_class, msg_type);
        return false;
    }
    return true;
}

bool agent::dispatch(const std::shared_ptr<transport_client>& t, int32_t msg_class, int32_t msg_type,
                     const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    if (!admits(t, msg_class, msg_type, ip, port)) return false;
    // Messages of this type go straight to the agent's own map, so no running action can swallow
    // them. Others reach the map when the action returns false.
    if (msg_type != Type_OCXHeart_Send && current_action_) {
        // The copy keeps the action alive even when its handler replaces it.
        const std::shared_ptr<action> current = current_action_;
        if (current->on_message(t, msg_class, msg_type, data, length, ip, port)) return true;
    }
    if (on_message(t, msg_class, msg_type, data, length, ip, port)) return true;
    LOG_WARN << "not found msg handlor, " << msg_class_name(msg_class) << ", " << msg_name(msg_class, msg_type);
    return false;
}

// Neither starts the new action nor cancels the old one, unlike start_action. The action must
// already be owned by a shared_ptr.
void agent::set_current_action(action* a) { current_action_ = a != nullptr ? a->shared_from_this() : nullptr; }

void agent::start_action(const std::shared_ptr<action>& a)
{
    // A replaced action that still runs is canceled first, so that its timers never end its successor.
    if (current_action_ && current_action_ != a) current_action_->cancel_once(any{});
    // Made current before it starts, so an outcome reported from within start() already finds it
    // in take_reporting_action.
    current_action_ = a;
    a->start();
}

std::shared_ptr<action> agent::take_reporting_action()
{
    // Suppose A was replaced by B and A reports late: B has not reported yet, so B stays current
    // and the caller gets null.
    if (current_action_ && !current_action_->outcome_reported()) {
        LOG_INFO << "outcome of an action that is no longer current ignored";
        return nullptr;
    }
    // The agent is cleared before the follow-up runs, so a successor started there finds nothing
    // to cancel.
    return std::exchange(current_action_, nullptr);
}

void agent::reset_call()
{
    LOG_TRACE << "reset call";
    active_call.reset();
}

// The follow-ups below take the current action as the one that ended, unless a successor already
// replaced it.
void agent::on_action_finished()
{
    const std::shared_ptr<action> ended = take_reporting_action();
    // A null pointer passes through dynamic_cast as null, so an ignored outcome falls through
    // every branch.
    if (dynamic_cast<login*>(ended.get()) != nullptr) {
        on_login_finished();
    } else if (dynamic_cast<logout*>(ended.get()) != nullptr) {
        reset_login_state();
    } else if (ended && calls && calls->is_dial(*ended)) {
        notify_event_pre_out_dial_end("");
    } else if (const auto found = ended && calls ? calls->extension_found(*ended) : std::nullopt) {
        dial_found_extension(*found);
    }
}

void agent::on_action_canceled(any)
{
    const std::shared_ptr<action> ended = take_reporting_action();
    if (ended && calls && calls->is_dial(*ended)) notify_event_pre_out_dial_end("");
}

void agent::on_action_failed()
{
    const std::shared_ptr<action> ended = take_reporting_action();
    if (ended && calls && calls->is_dial(*ended)) {
        // The clear call receives the kind of the failed dial; a failed answer has none to hand on
        // and passes -1.
        start_action(calls->make_clear_call(*this, *this, false, true, ended->get_kind()));
        notify_event_pre_out_dial_end("");
    } else if (ended && calls && calls->is_answer_call(*ended)) {
        start_action(calls->make_clear_call(*this, *this, false, true, -1));
        notify_event_pre_out_dial_end("");
    }
}

void agent::on_action_timeout()
{
    const std::shared_ptr<action> ended = take_reporting_action();
    if (!ended) return;
    if (dynamic_cast<login*>(ended.get()) != nullptr) {
        // Runs the logout handler directly, as if the control had called it, but with no
        // transport, no data and zero length. That handler must therefore cope with empty
        // arguments.
        action_logout(nullptr, Class_FuncCall, dispidActionLogout, nullptr, 0, 0, 0);
        return;
    }
    if (calls && calls->is_dial(*ended)) {
        start_action(calls->make_clear_call(*this, *this, false, ended->get_kind() != 0, -1));
        notify_event_pre_out_dial_end("");
        return;
    }
    if (calls && calls->is_answer_call(*ended)) {
        start_action(calls->make_clear_call(*this, *this, calls->rang_long(*ended), false, -1));
        notify_event_pre_out_dial_end("");
        return;
    }
    LOG_INFO << "time out solve abort！";
}

bool agent::send_to_control(const char* data, int32_t length)
{
    return iface != nullptr && iface->send(data, length, control_ip, control_port);
}

void agent::start_ocx_heart_beat()
{
    LOG_DEBUG << "start ocx heart beat timer";
    // Both values start afresh before the first beat; with the time left at 0, the age would be
    // counted from 1970.
    ocx_heart_beat_time = now_();
    ocx_unanswered_beats = 0;
    send_ocx_heart_beat();
    arm_ocx_heart_beat_timer();
}

void agent::send_ocx_heart_beat()
{
    SIPCCMsg_OCXHeartSend beat;
    beat.theSender = SIPCCMsg_OCXHeartSend::kSender;
    std::unique_ptr<char[]> bytes;
    const int32_t length = beat.Encode(bytes);
    send_to_control(bytes.get(), length);
}

// Arms a single expiry; the timer handler arms the next one. The weak reference lets the agent be
// destroyed while an expiry is pending.
void agent::arm_ocx_heart_beat_timer()
{
    std::weak_ptr<agent> self = weak_from_this();
    ocx_heart_beat_timer = session_timers().add(kOcxHeartBeatMs, [self] { on_ocx_heart_beat_timer(self); });
}

void agent::on_ocx_heart_beat_timer(const std::weak_ptr<agent>& weak_self)
{
    const std::shared_ptr<agent> self = weak_self.lock();
    if (!self) return;
    const int64_t age = self->now_() - self->ocx_heart_beat_time;
    ++self->ocx_unanswered_beats;
    // A clock set back gives a negative age, which counts as fresh. The desktop is lost only when it
    // also left this timer's own beats unanswered: after a pause of both processes the clock has moved
    // on by the pause, but only one beat went out, and the desktop answers it.
    if (age > kOcxSilenceTicks && self->ocx_unanswered_beats >= kOcxSilenceBeats) {
        LOG_WARN << "ocx heart beat time out";
        raise_error();
    }
    self->send_ocx_heart_beat();
    self->arm_ocx_heart_beat_timer();
}

QUORVEX_HANDLER(agent::on_OCXHeart_Resp)
{
    ocx_heart_beat_time = now_();
    ocx_unanswered_beats = 0;
    return true;
}

// The control's first call carries the access code it handed this service at start; it opens
// the link to every other call. The code never reaches a log line.
QUORVEX_HANDLER(agent::action_Initialize)
{
    LOG_DEBUG << "action_Initialize";
    link_frame_reader call(data, length);
    std::string code;
    // An empty stored code matches nothing, so the link then stays closed. A refused code does not
    // withdraw access that was granted earlier.
    if (call.ok() && call.get_text(code) && !access_code_.empty() && code == access_code_) {
        access_granted_ = true;
    } else {
        LOG_WARN << "access code refused";
    }
    return true;
}

}  // namespace quorvex
