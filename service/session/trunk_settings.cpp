// The login's trunk and out-dial settings step: pages of JSON merged within a bounded time.

#include "service/foundation/Logging.h"
#include "service/foundation/ini_file.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/conf.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/message_dump.h"
#include "service/session/agent.h"
#include "service/session/decode_message.h"
#include "service/session/login.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/session_timers.h"


namespace quorvex {

namespace {

// Bounds the wait for all pages together, not for each one: the timer is armed once, just before
// the request goes out.
constexpr uint32_t kTrunkPagesMs = 3000;
constexpr int16_t kNoAnswerTimes = 53;
constexpr size_t kMaxTrunkText = 3800;  // longer trunk lists do not fit the desktop's event
// Each name goes into the request with an empty string as its value.
const char* const kRequestedKeys[] = {"NoAnswerTimeout",       "NoAnswerNotifyTime", "trunkProviderID",
                                      "sipTrunkIP",            "sipTrunkPort",       "callerNo",
                                      "globalForbiddenNumber", "corpCheckDialing",   "checkDialingUrl",
                                      "trunkGroups"};

// One line of JSON: the empty indentation removes the inner line breaks, and the closing newline
// counts toward the length checked against kMaxTrunkText.
std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value) + "\n";
}

// A JSON string of decimal digits above 0; else 0.
int32_t positive_digits(const Json::Value& value)
{
    if (!value.isString()) return 0;
    const std::string text = value.asString();
    // With nine digits at most, the largest value, 999999999, fits int32_t and std::stoi cannot
    // overflow. "030" gives 30; "-5", "3.5" and "" give 0.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(text);
}

}  // namespace

// Clears what an earlier run left, arms the timer, then sends the request. The step ends in
// finish_trunk_settings, reached from the last page or from the timer.
void login::send_notify_agent_login2()
{
    // Set before the request is sent, because the reply handler ignores pages outside this step.
    step_ = step::trunk_settings;
    trunk_pages_received_ = 0;
    trunk_pages_ = Json::Value();
    trunk_pages_done_ = false;
    // A weak pointer, so the pending timer neither keeps the login alive nor calls into one
    // already destroyed.
    std::weak_ptr<action> weak_self = weak_from_this();
    trunk_timer_id_ = session_timers().add(kTrunkPagesMs, [weak_self] {
        if (const std::shared_ptr<action> self = weak_self.lock())
            static_cast<login*>(self.get())->finish_trunk_settings(false);
    });
    Json::Value keys(Json::objectValue);
    for (const char* key : kRequestedKeys) keys[key] = "";
    auto request = std::make_shared<SIPCCMsg_Client_NotifyAgentLogin2>();
    request->managerID = conf_.loginSucc.managerID;
    request->agentName = conf_.agentAccount;
    request->requestJson = compact(keys);
    const server_endpoint login = login_server(conf_);
    send_pending(get_transaction(), request, login.ip, login.port);
}

bool login::on_SIPCCMsg_Login_NotifyAgentLogin2Conf(const std::shared_ptr<transport_client>&, int32_t, int32_t,
                                                    const char* data, int32_t length, uint32_t, uint16_t)
{
    if (step_ != step::trunk_settings) return true;
    SIPCCMsg_Login_NotifyAgentLogin2Conf page;
    page.extraValue1 = 1;  // a datagram without the count and the flag is one last page
    page.extraFlag1 = 1;
    if (!decode_and_trace(data, length, page)) return true;
    ++trunk_pages_received_;
    // An empty list switches the gateway trunk mode instead of carrying settings. The page has
    // been counted, but it does not reach the completion check below.
    if (page.serviceList.empty()) {
        conf_.gatewayTrunkMode = 1;
        LOG_INFO << "网关选中继透传号功能启动";
        return true;
    }
    Json::Value parsed;
    // A page that cannot be parsed adds no settings but has been counted, so the others can still
    // complete the step.
    if (!page.parse_service_list(parsed) || !parsed.isObject()) {
        LOG_INFO << "json解析失败,json=" << page.serviceList;
    } else {
        merge_trunk_page(parsed);
    }
    LOG_INFO << "isEnd:" << (page.extraFlag1 != 0 ? "true" : "false");
    // The count decides, not extraFlag1, which is only logged: with a total of 3, the third page
    // to arrive completes the step.
    if (trunk_pages_received_ == page.extraValue1) {
        LOG_INFO << "totalNum:" << page.extraValue1;
        apply_trunk_pages();
        finish_trunk_settings(true);
    }
    return true;
}

// Trunk groups and the two number lists accumulate over the pages; for other keys the page that
// arrives last wins.
void login::merge_trunk_page(const Json::Value& page)
{
    for (const std::string& key : page.getMemberNames()) {
        const Json::Value& value = page[key];
        if (key == "trunkGroups") {
            // Only a list is taken: anything else would leave a value that the next page cannot add to.
            if (!value.isArray()) {
                LOG_INFO << "trunkGroups is not a list, ignored";
                continue;
            }
            for (const Json::Value& group : value) trunk_pages_["trunkGroups"].append(group);
        } else if (key == "callerNo" || key == "globalForbiddenNumber") {
            // The non-const operator[] creates a missing key as null, so the first list is merged
            // with an empty string.
            const Json::Value& stored = trunk_pages_[key];
            trunk_pages_[key] =
                dial_setting::merge_number_lists(stored.isNull() ? Json::Value("") : stored, value, ";");
        } else {
            trunk_pages_[key] = value;
        }
    }
}

void login::apply_trunk_pages()
{
    const Json::Value& sms = trunk_pages_["onhookSMS"];
    owner()->sms_sender.SetParam(sms.isString() ? sms.asString() : std::string(), conf_.agentAccount,
                                 conf_.loginSucc.departmentID, conf_.loginSucc.managerID,
                                 conf_.loginSucc.managerPassKey);
    const std::string selection = ini_file().get_string("OutDialMode", "trunks");
    // The merge has to come first: the trunk list sent to the desktop below is taken from
    // dialSetting.
    conf_.dialSetting.merge_trunk_page(trunk_pages_, conf_.loginSucc.callerNoForSend);
    bool modified = false;
    Json::Value update(Json::objectValue);
    update["save"] = "0";
    update["trunks"] = conf_.dialSetting.set_caller_numbers_active(false, modified, selection);
    update["modified"] = modified ? "1" : "0";
    std::string text = compact(update);
    // At 3800 bytes or more the whole list is replaced by a marker; the desktop never gets a
    // cut-off JSON text.
    if (text.size() >= kMaxTrunkText) {
        LOG_DEBUG << "on_SIPCCMsg_Login_NotifyAgentLogin2Conf 透传号码库过于庞大。";
        text = "TooBigData";
    }
    owner()->notify_receive_info("UpdateTrunksFromService", text);

    // A missing, non-string or zero value gives 0 here and leaves the configured time as it was.
    const int32_t timeout = positive_digits(trunk_pages_["NoAnswerTimeout"]);
    const int32_t notify = positive_digits(trunk_pages_["NoAnswerNotifyTime"]);
    if (timeout > 0) conf_.noAnswerTimeout = timeout;
    if (notify > 0) conf_.noAnswerNotifyTime = notify;
    // Sent whenever both times are known, even if the pages brought neither; 30 and 10 go out as
    // "30|10".
    if (conf_.noAnswerTimeout > 0 && conf_.noAnswerNotifyTime > 0)
        owner()->notify_event_user_login_info(
            kNoAnswerTimes, std::to_string(conf_.noAnswerTimeout) + "|" + std::to_string(conf_.noAnswerNotifyTime));
}

void login::finish_trunk_settings(bool received)
{
    // The last page and the timer can both lead here; the first call does the work, so
    // registration is requested once per run.
    if (trunk_pages_done_) return;
    // Without a complete set of pages, dialSetting is still given the login's own caller number,
    // merged with an empty page.
    if (!received) conf_.dialSetting.merge_trunk_page(Json::Value(), conf_.loginSucc.callerNoForSend);
    trunk_pages_done_ = true;
    if (trunk_timer_id_ != 0) session_timers().cancel(trunk_timer_id_);
    trunk_timer_id_ = 0;
    if (!received) LOG_INFO << "未接收到SIPCCMsg_Login_NotifyAgentLogin2Conf信令，或信令参数解析失败";
    // A transaction that ended while the pages were awaited must not go on to registration.
    if (!get_transaction()->active()) return;
    request_register_service();
}

// A refresh of the caller number after the login; only the login server of this login may send it.
QUORVEX_HANDLER(agent::on_Login_NotifyAgentLogin2Conf)
{
    if (!is_from(login_server(*configuration), ip, port)) {
        LOG_WARN << "trunk settings not from the login server dropped";
        return true;
    }
    SIPCCMsg_Login_NotifyAgentLogin2Conf page;
    if (!decode_or_drop(data, length, page)) return true;
    Json::Value parsed;
    if (!page.parse_service_list(parsed)) {
        LOG_INFO << "解析失败,json=" << page.serviceList;
        return true;
    }
    // The object test comes first because jsoncpp does not allow access by name on an array or a
    // string.
    if (parsed.isObject() && parsed["callderNo"].isString()) {
        configuration->loginSucc.callerNoForSend = parsed["callderNo"].asString();
        LOG_INFO << "刷新callerNoForSend = " << configuration->loginSucc.callerNoForSend;
    }
    return true;
}

}  // namespace quorvex
