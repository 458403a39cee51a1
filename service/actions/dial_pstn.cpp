/*
 * Dials an outside number as a chain of requests and replies. The number passes the forbidden
 * checks, the agent's state is changed, an area lookup may run and a gateway is chosen; the
 * granted dialling state then creates the call and sends the first call request, and the ACD's
 * call-user reply leads to the second one with the media offer. waiting_ names the reply due next,
 * so that others can be dropped. Most refusals set end_code to 1 and ask the ACD to take the agent
 * back before try_finish() reports the failure.
 */
#include "service/actions/dial_pstn.h"

#include "service/actions/call_media.h"
#include "service/actions/caller_number_release.h"
#include "service/actions/resource_guards.h"
#include "service/foundation/Logging.h"
#include "service/foundation/background_jobs.h"
#include "service/foundation/http_get.h"
#include "service/foundation/ini_file.h"
#include "service/foundation/json_text.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/string_utils.h"
#include "service/media/audio_stream.h"
#include "service/media/media_negotiation.h"
#include "service/media/play_sound.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/recording_messages.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/ipccmsg_loop.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/session_timers.h"

#include <json/json.h>

#include <arpa/inet.h>

#include <algorithm>
#include <utility>

namespace quorvex {
namespace {

// A login whose extraValue3 has this value gets the check result "2" without any request to the
// remote service.
constexpr int32_t kTollRefused = 11;
// The event number the desktop gets for a refused dial. The text sent with it tells the reason:
// "0" for a failed check, the check's own code, or "10" for a call that failed with cause 8.
constexpr int16_t kInfoRefused = 26;
// Values of callingState in the reply to the first call request. A state not listed here changes
// nothing in the dial and is just passed on to the desktop.
constexpr int32_t kCallingNotLoggedIn = 0;
constexpr int32_t kCallingBusy = 1;
constexpr int32_t kCallingRinging = 3;
constexpr int32_t kCallingVersion = 9;
constexpr int32_t kXnumBusy = 6;
constexpr int32_t kFailedBackupTrunk = 7;
constexpr int32_t kFailedNoTouch8 = 8;
// Counted in bytes, not characters.
constexpr size_t kMaxDialNumber = 64;
constexpr const char* kVersion = "1.0.8";
constexpr const char* kCallUserConfKey = "CallUserConf";
constexpr const char* kFailText = "<LC>STRING_CALL_FAIL</LC>:";

// The number looked up in the forbidden set and by the remote check: without a trunk prefix.
std::string number_to_check(const std::string& number)
{
    // "12:5550100" gives "5550100". A leading colon is no prefix, so ":5550100" stays whole, and
    // only the first colon splits.
    const size_t colon = number.find(':');
    return colon != std::string::npos && colon >= 1 ? number.substr(colon + 1) : number;
}

}  // namespace

// Gives the integer member "code" as text: {"code":1} becomes "1", while {"code":"1"}, a missing
// member or broken JSON gives an empty string, which on_check_dialing_result() treats as a
// refusal. The object test has to precede root["code"], since jsoncpp does not allow indexing an
// array or a number by name.
std::string dial_check_code(const std::string& body)
{
    Json::Value root;
    if (!parse_json(body, root)) return {};
    if (!root.isObject()) return {};
    const Json::Value& code = root["code"];
    if (!code.isInt()) return {};
    return std::to_string(code.asInt());
}

namespace {

// The remote check on its own thread; done runs with the code or, when the service failed, empty.
void check_on_thread(const std::string& url, dial_pstn::check_done done)
{
    // The job outlives this call, so it owns its copy of the URL and the callback.
    start_background_job([url, done = std::move(done)] {
        std::string body;
        std::string code;
        if (http_get(url, body, dial_pstn::kCheckTimeoutMs) == -1) {
            LOG_INFO << "禁拨超时了!";
        } else {
            code = dial_check_code(body);
        }
        LOG_INFO << "禁拨电话response:" << (code.empty() ? "none" : code);
        // Runs on the background thread, and on failure as well, so the receiver gets an answer in
        // both cases and must move to its own loop before touching the dial.
        done(code);
    });
}

}  // namespace

bool is_dial_number(const std::string& number)
{
    // The platform's number rules decide the rest ("+86-10-...", an empty number); only what no
    // request may carry is refused here.
    const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7f; };
    // 64 bytes pass and 65 do not. The bytes are taken as unsigned, so those of 0x80 and above
    // pass; as negative chars they would count as below 0x20.
    return number.size() <= kMaxDialNumber && std::none_of(number.begin(), number.end(), control);
}

// Matches the gateway's cause as exact text and returns an unlisted cause unchanged, so the agent
// still sees the gateway's own words. start() uses the same table for a number it refuses itself.
std::string gateway_failure_text(const std::string& cause)
{
    static const std::pair<const char*, const char*> table[] = {
        {"号码为空", "<LC>STRING_CALLNO_EMPTY</LC>"},
        {"区号无效", "<LC>STRING_AREACODE_ERROR</LC>"},
        {"限制国际长途呼叫", "<LC>STRING_AREACODE_NO_ALLOW_BEYOND_CHINA</LC>"},
        {"号码无效", "<LC>STRING_AREACODE_NO_ERROR</LC>"},
        {"禁拨时段内，禁止发起外呼", "<LC>STRING_AREACODE_NO_ALLOW_TIME</LC>"},
    };
    for (const auto& [from, to] : table)
        if (cause == from) return to;
    return cause;
}

// Reads by position and ignores the names: "a=1|b=2|c=X|d=3|e=010|f=2" gives operators_info "X",
// area_code "010" and match_result 2. A position past the end leaves its field unset, so the
// caller can keep its old value; one without "=" gives an empty text, or 0 for match_result.
area_phone_info read_area_phone_info(const std::string& phone_info)
{
    area_phone_info info;
    if (phone_info.empty()) return info;
    const std::vector<std::string> items = split_string(phone_info, "|");
    const auto value_of = [&items](size_t i) {
        const std::vector<std::string> parts = split_string(items[i], "=");
        return parts.size() > 1 ? parts[1] : std::string();
    };
    if (items.size() > 5) info.match_result = std::atoi(value_of(5).c_str());
    if (items.size() > 4) info.area_code = value_of(4);
    if (items.size() > 2) info.operators_info = value_of(2);
    return info;
}

// Fills what follows from the configuration, the number and the match result. The trunk group,
// routing, prefix and area fields are left for query_gateway() to add.
SIPCCMsg_Client_QueryGW gateway_query(const conf& c, const std::string& number, int32_t match_result)
{
    SIPCCMsg_Client_QueryGW query;
    query.iMatchResult = match_result;
    query.internationalCallUnallowed = c.loginSucc.internationalCallUnallowed;
    query.calloutByIAD = c.loginSucc.calloutByIAD;
    query.haveCallerNoQuestion = c.notifyAgentLoginConf.haveCallerNoQuestion;
    query.corporationName = c.corpName;
    query.agentID = c.agentAccount;
    query.sPhoneNum = number_after_trunk(number);
    query.gatewayName = c.dialSetting.get_string("gateWayName");
    return query;
}

// One list for the whole process, handed out by reference, so a change made through it outlasts
// the dial.
std::vector<std::string>& dial_pstn::ring_back_gateways()
{
    static std::vector<std::string> names;
    return names;
}

// Shared by all dials, so the trunk group that last worked is asked for first next time.
// on_call_user_conf() stores it, and a gateway refusal or a failed re-dial sets it back to false.
bool& dial_pstn::use_backup_trunk()
{
    static bool flag = false;
    return flag;
}

// Whether this is a consultation call is decided once, from the agent's state at construction;
// later state changes do not alter under_hold.
dial_pstn::dial_pstn(action_user* user, agent* owner, conf* config, std::string name,
                     std::shared_ptr<transport_client> transport, std::string dialled)
    : action(user, owner, std::move(name), std::move(transport)),
      make_stream(make_audio_stream_rtp),
      run_check(check_on_thread),
      configuration(config),
      number(std::move(dialled))
{
    owner->sms_sender.sms_callee_id = number;
    owner->sms_sender.sms_direction = "2";
    // What the dial needs of Config.ini is read now; the dial writes nothing back.
    ini_file ini;
    is_mobile = is_mobile_number(number);
    mobile_area_lookup = ini.get_bool("OutDialMode", "OutDialMobileGetAreaCode");
    // The prefix depends on the kind of number: OutDialHead1 for a mobile number, OutDialHead2 for
    // others, and the login's own prefix when the chosen entry is empty.
    out_dial_head = ini.get_string("OutDialMode", is_mobile ? "OutDialHead1" : "OutDialHead2");
    if (out_dial_head.empty()) out_dial_head = configuration->loginSucc.outdialPrefixNo;
    record_on_dial = ini.get_bool("RecSettings", "RecOnDial");
    const SIPCCMsg_Login_NotifyAgentLoginConf& notice = configuration->notifyAgentLoginConf;
    default_trunk_under_hold = notice.defaultTG_DialUnderHold;
    if (owner->agent_state == Holding) {
        under_hold = true;
        held_call = owner->get_held_call();
        // The agent can be in Holding without a held call, so the users of held_call test it
        // again.
        if (held_call) {
            if (const auto stream = held_call->get_audio_stream()) {
                // The consultation call takes over the held call's codec and transport, which
                // on_call_user_conf() then makes its only media offer.
                params.rtp = stream->param.rtp;
                params.cod = stream->param.cod;
            }
            // Kept because a dial made while holding an outside call skips the gateway query, and
            // make_call() then works with these values.
            com_symbol = held_call->get_value(call_key::kComSymbol);
            gw_area_code = held_call->get_value(call_key::kGwAreaCode);
        }
    } else {
        // With external audio no stream is expected here: the second call request carries no media
        // offer, a recording port is asked for, and try_finish() waits without one.
        external_audio = configuration->loginSucc.calloutByIAD != 0 || !notice.primary_username.empty();
    }
}

// make_call() gives the call a non-zero type and direction, so a dial refused before that point
// reports no result to the data center. The report uses the transaction's transport and therefore
// goes out before stop_transaction().
dial_pstn::~dial_pstn()
{
    if (ring_back_timer != 0) session_timers().cancel(ring_back_timer);
    if (counts_caller_numbers(*configuration) && new_call && new_call->call_type != 0 &&
        new_call->direction != 0) {
        const server_endpoint center = data_center_server(*configuration);
        send_dail_result(center.ip, center.port, get_transaction()->get_transport(), configuration->loginSucc.managerID,
                         configuration->agentAccount, configuration->grantedCallerNumber, established);
    }
    stop_transaction();
}

const message_map* dial_pstn::get_message_map() const
{
    // Pairs class and type with a handler, and messages without a row go on to the root map. A new
    // row also needs a case in expected_sender(), whose default accepts any address, and map_end()
    // has to stay last.
    static const message_map_row rows[] = {
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &dial_pstn::on_agent_query_state_conf),
        map_row(Class_AreaCode, Type_AreaCode_AreaAnswer, &dial_pstn::on_area_answer),
        map_row(Class_Gateway, Type_Gateway_QueryGWConf, &dial_pstn::on_query_gw_conf),
        map_row(Class_UState, Type_UState_AgentMakeCallConf, &dial_pstn::on_agent_make_call_conf),
        map_row(Class_ACD, Type_ACD_CallUserConf, &dial_pstn::on_call_user_conf),
        map_row(Class_DataTrans, Type_DataTrans_StartTransConf, &dial_pstn::on_start_trans_conf),
        map_row(Class_ACD, Type_ACD_CallEstablished, &dial_pstn::on_call_established),
        map_row(Class_ACD, Type_ACD_CallUserFailed, &dial_pstn::on_call_user_failed),
        map_row(Class_ACD, Type_ACD_RecInfo2Client, &dial_pstn::on_rec_info),
        map_row(Class_Client, Type_ACD_CallEstablished_Real, &dial_pstn::on_callee_answered),
        map_row(Class_ACD, Type_ACD_CallReleased, &dial_pstn::on_call_released),
        map_row(Class_RouteSelect, Type_RouteSelect_RouteSelectConf, &dial_pstn::on_route_select_conf),
        map_row(Class_RouteSelect, Type_RouteSelect_RouteRequestConf, &dial_pstn::on_route_request_conf),
        map_row(Class_RouteSelect, Type_RouteSelect_RouteStopConf, &dial_pstn::on_route_stop_conf),
        map_row(Class_Client, Type_DataCenter_CheckAndCountForDailConf, &dial_pstn::on_check_and_count_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

bool dial_pstn::expected_sender(int32_t msg_class, int32_t msg_type, uint32_t ip, uint16_t port) const
{
    const conf& c = *configuration;
    // The type chooses the server and each case then checks the class too, so a message with the
    // same type number under another class is refused.
    switch (msg_type) {
    case Type_AreaCode_AreaAnswer:
        return msg_class == Class_AreaCode && is_from(area_code_server(c), ip, port);
    case Type_Gateway_QueryGWConf:
        return msg_class == Class_Gateway && is_from(gateway_manager_server(c), ip, port);
    case Type_UState_AgentMakeCallConf:
        return msg_class == Class_UState && is_from(user_state_server(c), ip, port);
    case Type_DataCenter_CheckAndCountForDailConf:
        return msg_class == Class_Client && is_from(data_center_server(c), ip, port);
    case Type_DataTrans_StartTransConf:
        return msg_class == Class_DataTrans && is_from(data_trans_relay(c), ip, port);
    case Type_ACD_AgentQueryStateConf:
    case Type_ACD_CallUserConf:
    case Type_ACD_CallEstablished:
    case Type_ACD_CallUserFailed:
    case Type_ACD_RecInfo2Client:
    case Type_ACD_CallReleased:
        return msg_class == Class_ACD && is_from(acd_server(c), ip, port);
    // Carries the client class although the ACD sends it, so it cannot share the case above.
    case Type_ACD_CallEstablished_Real:
        return msg_class == Class_Client && is_from(acd_server(c), ip, port);
    default:
        return true;  // the route selector checks its own answers
    }
}

// A reply from any address but the server asked is dropped before it can clear a pending request.
bool dial_pstn::on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                           const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    if (drop_unexpected_reply(expected_sender(msg_class, msg_type, ip, port), awaited(msg_class, msg_type, data, length),
                              msg_class, msg_type, ip, port))
        return true;
    return action::on_message(transport, msg_class, msg_type, data, length, ip, port);
}

// Decides from waiting_ without changing it; the handler clears it once the reply is taken. Types
// not named here pass, and their handlers do their own checks.
bool dial_pstn::awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const
{
    if (msg_class == Class_AreaCode && msg_type == Type_AreaCode_AreaAnswer) return waiting_ == wait::area;
    if (msg_class == Class_Gateway && msg_type == Type_Gateway_QueryGWConf) return waiting_ == wait::gateway;
    if (msg_class == Class_Client && msg_type == Type_DataCenter_CheckAndCountForDailConf)
        return waiting_ == wait::count;
    if (msg_class == Class_ACD && msg_type == Type_ACD_AgentQueryStateConf) {
        if (waiting_ != wait::state) return false;
        // A state taken before and not the one asked for is a late repeat.
        const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
        // With ForeProcess already taken and Dialing asked for, a second ForeProcess is dropped;
        // if a refusal asks for ForeProcess again, it is accepted although it is in the list. A
        // reply that cannot be decoded passes, and the handler then discards it with waiting_
        // unchanged.
        return !reply || reply->agentState == requested_state_ ||
               std::find(taken_states_.begin(), taken_states_.end(), reply->agentState) == taken_states_.end();
    }
    // The ACD's first call-user reply once the call is asked for; its invokeID is only an optional
    // request identifier that a platform may leave empty or fill with its own.
    if (msg_class == Class_ACD && msg_type == Type_ACD_CallUserConf) return !call_user_reply && new_call;
    return true;
}

// Works only while a shared_ptr owns the dial, so it cannot be used in the constructor or the
// destructor.
std::shared_ptr<dial_pstn> dial_pstn::self() { return std::static_pointer_cast<dial_pstn>(shared_from_this()); }

void dial_pstn::start()
{
    set_timeout(kTimeoutMs);
    kind_ = owner()->agent_state;
    if (!is_dial_number(number)) {
        LOG_WARN << name() << ": not a number that can be dialled, refused";
        owner()->notify_system_msg(std::string(kFailText) + gateway_failure_text("号码无效"));
        // No state has been asked of the ACD yet, so the dial ends at once instead of going
        // through refuse().
        end_code = 1;
        try_finish();
        return;
    }
    check_forbidden();
}

void dial_pstn::cancel(any reason)
{
    stop_ringback();
    stop_transaction();
    canceled(std::move(reason));
}

// The local rules come first and cost no request: the forbidden set gives "5" and the toll rule
// "2". Without a check service the result is "1", which lets the dial go on. All of them end in
// on_check_dialing_result(), as does the remote answer.
void dial_pstn::check_forbidden()
{
    const std::string checked = number_to_check(number);
    const dial_setting& setting = configuration->dialSetting;
    if (setting.forbidden_numbers.count(checked) != 0) return on_check_dialing_result("5");
    if (configuration->loginSucc.extraValue3 == kTollRefused) return on_check_dialing_result("2");
    if (!setting.corp_check_dialing || setting.check_dialing_url.empty()) return on_check_dialing_result("1");
    const std::string url = setting.check_dialing_url + "?managerid=" +
                            url_escape(configuration->loginSucc.managerID) +
                            "&agentid=" + url_escape(configuration->agentAccount) + "&phonenumber=" + url_escape(checked);
    // The job holds a weak pointer, so a slow check does not keep a finished dial alive. The loop
    // pointer is copied because the job cannot go through the dial to reach it, and the dial is
    // locked only inside the loop's own task.
    std::weak_ptr<dial_pstn> weak = self();
    ipccmsg_loop* loop = owner()->loop;
    run_check(url, [weak, loop](std::string code) {
        run_on_loop(loop, [weak, code] {
            if (auto dial = weak.lock()) dial->on_check_dialing_result(code);
        });
    });
}

void dial_pstn::on_check_dialing_result(const std::string& code)
{
    // The remote answer can arrive after the dial has ended or been cancelled, and must then start
    // nothing.
    if (!armed() || cancel_requested()) return;
    if (code.empty()) {
        // The check service could not say: the dial is refused rather than let through unchecked.
        LOG_INFO << "禁拨检查失败，拒绝外呼";
        owner()->notify_event_user_login_info(kInfoRefused, "0");
        end_code = 1;
        try_finish();
        return;
    }
    // Only these four codes refuse; any other non-empty code, such as "1" or "4", lets the dial go
    // on.
    if (code == "2" || code == "3" || code == "5" || code == "6") {
        LOG_INFO << "禁止外呼，code=" << code;
        owner()->notify_event_user_login_info(kInfoRefused, code);
        end_code = 1;
        try_finish();
        return;
    }
    if (!under_hold) {
        // A plain dial needs the agent in ForeProcess first. When the ACD has to be asked, its
        // reply continues with area_step(); otherwise the chain goes straight there.
        if (owner()->agent_state != ForeProcess) {
            query_agent_state(ForeProcess);
        } else {
            area_step();
        }
        return;
    }
    if (area_query_needed()) {
        // The consultation path leaves the agent's state alone until a gateway is known. An
        // outside call on hold has already supplied one, so the dialling state is asked for
        // directly.
        query_area();
    } else if (held_call && held_call->call_type == PSTN_CALL) {
        query_agent_state(DialUnderHold);
    } else {
        query_gateway();
    }
}

bool dial_pstn::area_query_needed() const
{
    const SIPCCMsg_Login_NotifyAgentLoginConf& notice = configuration->notifyAgentLoginConf;
    // Needs a configured server and at least one reason: the area code for a mobile number,
    // routing with TGRouteType 1, or the callout blacklist.
    return area_code_server(*configuration).ip != 0 &&
           (mobile_area_lookup || notice.TGRouteType == 1 || notice.iHaveBlackList_Callout == 1);
}

void dial_pstn::area_step()
{
    if (area_query_needed()) {
        query_area();
    } else {
        query_gateway();
    }
}

void dial_pstn::query_area()
{
    const SIPCCMsg_Login_NotifyAgentLoginConf& notice = configuration->notifyAgentLoginConf;
    // 0 without the blacklist, 1 for the blacklist alone, 2 when the area is wanted as well. With
    // the blacklist on and TGRouteType 1 the operation is 2; TGRouteType 1 without the blacklist
    // gives 0.
    int32_t operation = 0;
    if (notice.iHaveBlackList_Callout != 0) operation = mobile_area_lookup || notice.TGRouteType == 1 ? 2 : 1;
    const server_endpoint area = area_code_server(*configuration);
    waiting_ = wait::area;
    send_area_query(area.ip, area.port, get_transaction(), area_query_number(), "", operation,
                    configuration->loginSucc.managerID,
                    configuration->departments.empty() ? std::string() : configuration->departments.front(),
                    configuration->agentAccount);
}

void dial_pstn::query_agent_state(int32_t state)
{
    const server_endpoint acd = acd_server(*configuration);
    // Set before sending, because a reply is dropped unless waiting_ already names this step.
    // requested_state_ lets awaited() accept a state that was taken once before.
    waiting_ = wait::state;
    requested_state_ = state;
    send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, state, 1, 0, 0, "");
}

// A step refused the dial: the desktop is told, and the ACD takes the agent back first.
void dial_pstn::refuse(const std::string& text)
{
    if (!text.empty()) owner()->notify_system_msg(text);
    end_code = 1;
    // The dial does not end here: the state reply finds end_code non-zero, plays the notice and
    // calls try_finish(), which reports the failure.
    query_agent_state(back_state());
}

QUORVEX_HANDLER(dial_pstn::on_area_answer)
{
    const auto answer = decoded<SIPCCMsg_AreaAnswer>(data, length);
    if (!answer) return true;
    // A filled area code or operator shows that an answer was used before, even if waiting_ should
    // name this step again.
    if (waiting_ != wait::area || !callee_area_code.empty() || !operators_info.empty()) {
        LOG_INFO << "on_area_answer已触发，忽略该信令";
        return true;
    }
    waiting_ = wait::none;
    if (answer->iDialAuthorize != 0) {
        refuse("<LC>STRING_NO_IN_REDlIST</LC>");
        return true;
    }
    const area_phone_info info = read_area_phone_info(answer->strPhoneInfo);
    // A field missing from the answer keeps its present value instead of being emptied.
    match_result = info.match_result.value_or(match_result);
    callee_area_code = info.area_code.value_or(callee_area_code);
    operators_info = info.operators_info.value_or(operators_info);
    trunk_and_number_step();
    send_check_count_for_dail();
    return true;
}

void dial_pstn::query_gateway()
{
    if (!armed() || cancel_requested()) return;
    const conf& c = *configuration;
    const SIPCCMsg_Login_NotifyAgentLoginConf& notice = c.notifyAgentLoginConf;
    // Routing by area needs both the area code and the operator. If either is missing, TGRouteType
    // goes out as 0 with an empty operator, while an area code already known is still sent.
    const bool routed = notice.TGRouteType == 1 && !callee_area_code.empty() && !operators_info.empty();
    SIPCCMsg_Client_QueryGW query = gateway_query(c, number, match_result);
    query.iUseBackupTG = use_backup_trunk() ? 1 : 0;
    query.TGRouteType = routed ? 1 : 0;
    query.departName = c.departments.empty() ? std::string() : c.departments.front();
    query.calledNo = gateway_called_number();
    query.sPrefix = out_dial_head.empty() ? c.loginSucc.outdialPrefixNo : out_dial_head;
    query.sAreaCode = callee_area_code;
    query.operatorsInfo = routed ? operators_info : std::string();
    query.callerNoForSend = pass_through_number;
    const server_endpoint manager = gateway_manager_server(c);
    waiting_ = wait::gateway;
    send_query_gw(manager.ip, manager.port, get_transaction(), query);
}

QUORVEX_HANDLER(dial_pstn::on_query_gw_conf)
{
    auto reply = decoded<SIPCCMsg_Gateway_QueryGWConf>(data, length);
    if (!reply) return true;
    if (waiting_ != wait::gateway) {
        LOG_INFO << "QueryGWConf not awaited, ignored";
        return true;
    }
    waiting_ = wait::none;
    gateway_reply = std::move(reply);
    const SIPCCMsg_Gateway_QueryGWConf& gw = *gateway_reply;
    // An empty comSymbol is how the gateway manager's refusal shows. The shared trunk flag is
    // cleared as well, so the next dial starts with the normal group.
    if (gw.comSymbol.empty()) {
        use_backup_trunk() = false;
        refuse(kFailText + gateway_failure_text(gw.failedCause));
        return true;
    }
    if (configuration->gatewayTrunkMode != 0) {
        pass_through_number = gw.passThroughNo;
        LOG_INFO << "网关选中继透传号 " << pass_through_number;
    }
    end_code = 0;
    // gw refers to the stored reply, so the new number is seen through both names.
    if (!callee_area_code.empty() && is_mobile_number(gw.newPhoneNo))
        gateway_reply->newPhoneNo = rewrite_mobile(gw.newPhoneNo, gw.gwAreaCode, callee_area_code);
    if (gw.usedBackupTG == 1) {
        const std::string& general = configuration->notifyAgentLoginConf.generalConfiguration;
        // The first field before ";" decides: "1;0" gives true and "0;1" false. Without a ";" the
        // whole text is read, and an empty text gives false.
        use_pass_through = std::atoi(general.substr(0, general.find(';')).c_str()) != 0;
    }
    com_symbol = gw.comSymbol;
    gw_area_code = gw.gwAreaCode;
    // The call is not made yet: the ACD's grant of this state brings the call id that make_call()
    // needs.
    query_agent_state(under_hold ? DialUnderHold : Dialing);
    return true;
}

QUORVEX_HANDLER(dial_pstn::on_agent_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    if (!reply) return true;
    if (waiting_ != wait::state) {
        LOG_INFO << "agent state reply not awaited, ignored: " << reply->agentState;
        return true;
    }
    waiting_ = wait::none;
    // Remembered so that awaited() can tell a late repeat from a new state.
    taken_states_.push_back(reply->agentState);
    agent& a = *owner();
    // Read before set_agent_state() overwrites it, since the dialling case needs the state the
    // agent came from.
    const int32_t previous = static_cast<int32_t>(a.agent_state);
    a.set_agent_state(static_cast<uint32_t>(reply->agentState));
    switch (reply->agentState) {
    case Waiting:
    case ForeProcess:
    case Holding:
        // These states have two meanings. With end_code set, the ACD has taken the agent back
        // after a refusal and the dial ends; with end_code 0, ForeProcess is the granted first
        // step and the chain goes on.
        if (end_code != 0) {
            play_sound(kSoundNotice);
            try_finish();
        } else if (reply->agentState == ForeProcess) {
            area_step();
        } else {
            try_finish();
        }
        break;
    case Talking:
    case BackProcess:
    case TalkUnderHold:
        try_finish();
        break;
    case Dialing:
    case DialUnderHold:
        if (reply->agentState == Dialing) a.notify_event_agent_out_dial_conf(reply->additionalInfo.value_or(""));
        a.sms_sender.sms_invoke_id = reply->additionalInfo.value_or("");
        // The grant creates the call once. An existing call, or a move from DialUnderHold to
        // Dialing, updates the state but sends no second call request.
        if (new_call || (previous == DialUnderHold && reply->agentState == Dialing)) break;
        // The call id comes from the reply's additionalInfo. request_recording() writes to
        // new_call, so it has to run after make_call().
        make_call(reply->additionalInfo.value_or(""), reply->callTransID);
        request_recording();
        break;
    default:
        break;
    }
    return true;
}

void dial_pstn::make_call(const std::string& call_id, const std::string& call_trans_id)
{
    const conf& c = *configuration;
    real_number = make_real_number();
    const size_t colon = real_number.find(':');
    // "12:5550100" gives "12"; without a colon, or with one in front, the prefix is empty.
    const std::string trunk_prefix = colon != std::string::npos && colon >= 1 ? real_number.substr(0, colon) : "";

    new_call = std::make_shared<local_call>();
    owner()->set_active_call(new_call);
    new_call->local = c.agentAccount;
    new_call->call_id = call_id;
    new_call->call_trans_id = call_trans_id;
    // The destructor reads this type and the direction to decide whether a call was made at all.
    new_call->call_type = PSTN_CALL;
    new_call->direction = 1;
    new_call->calling = c.agentAccount;
    new_call->called = real_number;
    new_call->attributes[call_key::kComSymbol] = com_symbol;
    new_call->attributes[call_key::kGwAreaCode] = gw_area_code;
    new_call->attributes[call_key::kTrunkGroupNo] = trunk_prefix;

    SIPCCMsg_Client_AgentMakeCall request;
    request.targetType = 2;
    request.callerNoForSend = pass_through_number;
    request.curVersion = kVersion;
    request.userLineIp = c.lastCallUserAudioIp;
    request.comSymbol = com_symbol;
    // The first request targets the gateway by its comSymbol, whereas the second one in
    // on_call_user_conf() targets the userName the ACD names.
    request.targetPosition = com_symbol;
    request.operatorsInfo = operators_info;
    request.managerId = c.loginSucc.managerID;
    request.callID = call_id;
    request.agentID = c.agentAccount;
    request.calledNum = real_number;
    request.corporationName = c.corpName;
    request.trunkProviderID = c.dialSetting.get_string("trunkProviderID");
    request.sipTrunkIP = c.dialSetting.get_string("sipTrunkIP");
    request.sipTrunkPort = port_from_text(c.dialSetting.get_string("sipTrunkPort"));
    request.departmentID = c.loginSucc.departmentID;
    const server_endpoint ustate = user_state_server(c);
    send_agent_make_call(ustate.ip, ustate.port, get_transaction(), request);
}

void dial_pstn::request_recording()
{
    int32_t seq = 0;
    // A plain dial starts its recordings at 0 and stores that on the new call. A consultation call
    // takes the next number from the held call, so the two do not share one. The numbering is done
    // before the external audio test and so applies to both kinds of audio.
    if (!under_hold) {
        new_call->attributes[kRecordSeq] = seq;
    } else if (held_call) {
        seq = next_record_seq(*held_call);
    }
    if (!external_audio) return;
    const conf& c = *configuration;
    const server_endpoint recorder = record_server(c);
    // The guard is attached to the call before the request leaves, with the same call id and
    // sequence number, so the recording port is tied to the call from the start.
    new_call->attributes[call_key::kRecordServerRes] =
        std::make_shared<record_guard>(owner()->transport, recorder.ip, recorder.port, new_call->call_id, seq, c.agentAccount);
    send_record_query_port(recorder.ip, recorder.port, owner()->transport, new_call->call_id, seq, c.agentAccount,
                           MediaInfoList());
}

QUORVEX_HANDLER(dial_pstn::on_agent_make_call_conf)
{
    const auto reply = decoded<SIPCCMsg_UState_AgentMakeCallConf>(data, length);
    if (!reply) return true;
    agent& a = *owner();
    switch (reply->callingState) {
    case kCallingNotLoggedIn:
        refuse("<LC>STRING_USER_NOLOGIN</LC>");
        break;
    case kCallingBusy:
        refuse("<LC>STRING_USER_BUSY</LC>");
        break;
    // Ringing only informs the agent; the dial goes on.
    case kCallingRinging:
        a.notify_system_msg("<LC>STRING_CALLING</LC>");
        break;
    case kCallingVersion:
        a.notify_system_msg("<LC>STRING_VERSION_DIFF</LC>");
        end_code = 1;
        query_agent_state(ForeProcess);
        break;
    default:
        break;
    }
    // Sent for each state, so a refusal reaches the desktop both as a text and as this event.
    a.notify_event_agent_make_call_conf(static_cast<int16_t>(reply->callingState));
    return true;
}

QUORVEX_HANDLER(dial_pstn::on_call_user_conf)
{
    auto reply = decoded<SIPCCMsg_ACD_CallUserConf>(data, length);
    if (!reply) return true;
    if (call_user_reply || !new_call) {
        LOG_INFO << "on_call_user_conf 已收到，不再处理";
        return true;
    }
    call_user_reply = std::move(reply);
    const SIPCCMsg_ACD_CallUserConf& user = *call_user_reply;
    // A failure at this stage ends the dial at once, without asking the ACD for a state first.
    // Only the cause kXnumBusy has a text for the agent.
    if (user.bCallFailed == 1) {
        if (user.failedCause == kXnumBusy) owner()->notify_system_msg("<LC>STRING_XNUM_BUSY</LC>");
        owner()->reset_call();
        end_code = 1;
        try_finish();
        return true;
    }
    // The ACD has accepted the call, so the trunk group the gateway used becomes the starting
    // choice of later dials. backup_trunk_redial() also compares against this value.
    if (gateway_reply) use_backup_trunk() = gateway_reply->usedBackupTG != 0;
    update_call_info();
    new_call->attributes[kCallUserConfKey] = call_user_reply;
    const conf& c = *configuration;
    const SIPCCMsg_Login_NotifyAgentLoginConf& notice = c.notifyAgentLoginConf;

    SIPCCMsg_Client_AgentMakeCall2 request;
    if (external_audio) {
        request.uuiData = number;
    } else {
        // The stream parameters get the far end from the ACD's reply; with external audio they
        // stay untouched.
        params.remote_ip = user.audioIP;
        params.remote_port = user.audioPort;
        request.calleeAreaCode = callee_area_code;
        request.uuiData = real_number;
        // Under hold the offer is the held call's single codec, for example p "udp/rtp" with c
        // "G729". Otherwise the platform's own order is used, cut down to what is supported, or
        // the full supported list when the platform gives none.
        if (under_hold) {
            request.mediaInfo.Add("p", params.rtp ? "udp/rtp" : "udp");
            request.mediaInfo.Add("c", std::string(params.cod.name));
        } else if (notice.audioStreamDescription.Empty()) {
            request.mediaInfo = supported_media_list();
        } else {
            LOG_INFO << "使用指定顺序的audioStreamDescription";
            request.mediaInfo = filter_supported_media(notice.audioStreamDescription);
        }
    }
    request.targetType = 2;
    request.usableTime = 0;
    // The LAN address is the one that faces the ACD server; when none is found, INADDR_NONE is
    // sent.
    const std::string local = get_local_ip(c.loginSucc.acdServerIP);
    request.lanIp = local.empty() ? INADDR_NONE : inet_addr(local.c_str());
    request.calledOperType = -1;
    request.RecordMode = c.loginSucc.recModel;
    request.sipTrunkPort = port_from_text(c.dialSetting.get_string("sipTrunkPort"));
    request.trunkProviderID = c.dialSetting.get_string("trunkProviderID");
    request.sipTrunkIP = c.dialSetting.get_string("sipTrunkIP");
    request.invokeID = user.invokeID;
    request.managerId = c.loginSucc.managerID;
    request.corpName = c.corpName;
    request.corporationName = c.corpName;
    request.callID = new_call->call_id;
    request.callTransID = new_call->call_trans_id;
    request.agentID = c.agentAccount;
    request.nickName = c.loginSucc.nickName;
    request.extPhoneNo = c.loginSucc.extNo;
    request.targetPosition = user.userName;
    // The first request sends this number unconditionally, but here it goes out only when
    // use_pass_through was set from the gateway's reply.
    request.callerNoForSend = use_pass_through ? pass_through_number : std::string();
    request.curVersion = kVersion;
    request.departmentID = c.loginSucc.departmentID;
    request.xnum = notice.xnum;
    const server_endpoint ustate = user_state_server(c);
    send_agent_make_call2(ustate.ip, ustate.port, get_transaction(), request);
    return true;
}

QUORVEX_HANDLER(dial_pstn::on_call_user_failed)
{
    const auto failure = decoded<SIPCCMsg_ACD_CallUserFailed>(data, length);
    if (!failure) return true;
    // Needs a call still being dialled. After a refusal end_code is 1, so a repeated failure does
    // not start a second round.
    if (!new_call || end_code != 0) {
        LOG_INFO << "CallUserFailed not for this dial, ignored";
        return true;
    }
    agent& a = *owner();
    std::string text;
    switch (failure->failedCause) {
    case 1: text = "<LC>STRING_USER_BUSY</LC>"; break;
    case 2: text = "<LC>STRING_USER_NOEXIST</LC>"; break;
    case 3: text = "<LC>STRING_USER_NO_ANSWER</LC>"; break;
    case 4: text = "<LC>STRING_USER_REJECT</LC>"; break;
    case 5: text = "<LC>STRING_USRR_NO_TOUCH</LC>"; break;
    case kFailedBackupTrunk:
        // Tried before any text is shown, so a re-dial that starts hides the failure from the
        // agent. If it cannot start, the shared flag goes back to the normal group.
        if (backup_trunk_redial()) return true;
        use_backup_trunk() = false;
        text = "<LC>STRING_USRR_NO_TOUCH</LC>";
        break;
    case kFailedNoTouch8:
        a.notify_event_user_login_info(kInfoRefused, "10");
        text = "<LC>STRING_USRR_NO_TOUCH</LC>";
        break;
    default:
        break;
    }
    if (!text.empty()) a.notify_system_msg(kFailText + text);
    // The call is dropped on both sides before the agent is taken back. The text has been shown
    // already, so refuse() gets an empty one.
    a.reset_call();
    new_call.reset();
    refuse("");
    return true;
}

// One re-dial through the other trunk group when the login allows it.
bool dial_pstn::backup_trunk_redial()
{
    // The flag must still match the group the gateway used. With the flag false and usedBackupTG 0
    // the re-dial asks for group 1; with the flag false and usedBackupTG 1 the gateway has already
    // switched by itself and there is no re-dial.
    if (configuration->loginSucc.iReDailUseBackupTG == 0 || backup_retried || !gateway_reply ||
        use_backup_trunk() != (gateway_reply->usedBackupTG != 0)) {
        return false;
    }
    backup_retried = true;
    use_backup_trunk() = !use_backup_trunk();
    owner()->reset_call();
    // Both have to be empty for the second round: an existing new_call would stop the dialling
    // grant from making a call, and a kept call_user_reply would make the new reply look like a
    // repeat.
    new_call.reset();
    call_user_reply.reset();
    query_gateway();
    return true;
}

QUORVEX_HANDLER(dial_pstn::on_rec_info)
{
    decoded<SIPCCMsg_ACD_RecInfo2Client>(data, length);
    return true;
}

// Every step that can end the dial comes here; the outcome is reported once.
void dial_pstn::try_finish()
{
    if (outcome_reported()) return;
    // Tested before the failures, so a call released by the callee counts as a finished dial even
    // if its media failed.
    if (released_by_callee) return report(true);
    if (media_failed || end_code == 1) return report(false);
    const int32_t state = owner()->agent_state;
    // Until the ACD has put the agent into a talking state this call has no effect; the step that
    // brings the state calls it again.
    if (state != Talking && state != TalkUnderHold) return;
    // With a talking agent but no stream, the dial waits without reporting failure, since a later
    // media step can still supply it.
    if (!new_call || !new_call->get_audio_stream()) {
        if (external_audio) return;
        LOG_INFO << "等待语音传输层确定";
        return;
    }
    if (!stream_open) {
        LOG_INFO << "语音传输层状态异常错误";
        return;
    }
    connected_steps();
}

// The outcome ends the transaction too: nothing of a finished or failed dial is re-sent.
void dial_pstn::report(bool ok)
{
    stop_ringback();
    stop_transaction();
    if (ok) {
        finished();
    } else {
        failed();
    }
}

bool dial_pstn::on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request, const std::shared_ptr<ext_timer>&)
{
    switch (request->request_type) {
    case Type_Client_AgentMakeCall:
        // An unanswered first request gets the same single re-dial as a trunk failure; otherwise
        // the agent is taken back without a text.
        if (!backup_trunk_redial()) {
            use_backup_trunk() = false;
            refuse("");
        }
        return true;
    case Type_Client_LoginToText:
    // These two may stay unanswered without any effect on the dial.
    case Type_Client_AgentMakeCall2:
        return true;
    case Type_DataTrans_StartTrans:
    case Type_RouteSelect_RouteSelect:
    case Type_RouteSelect_RouteRequest:
        // No answer about a relay or a route does not fail the dial by itself; try_finish() then
        // judges by the stream and the agent's state.
        open_on_hand();
        try_finish();
        return true;
    case Type_Client_CheckAndCountForDail:
        // The count is required when the login turns counting on: no answer refuses the dial.
        LOG_INFO << "数据中心未应答，拒绝外呼";
        // A count reply that comes after this point no longer fits waiting_ and is dropped.
        waiting_ = wait::none;
        refuse("<LC>STRING_CALLERNUM_OVER_CONCURRENCY</LC>");
        return true;
    default:
        // Other requests go to the owner's handling and the common end check, and false tells the
        // caller that the dial did not deal with the timeout itself.
        owner()->on_key_server_request_timeout(request);
        end_if_request_timed_out(request);
        return false;
    }
}

}  // namespace quorvex
