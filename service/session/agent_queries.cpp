#include "service/foundation/Logging.h"
#include "service/foundation/ini_file.h"
#include "service/foundation/scrambler.h"
#include "service/foundation/string_utils.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent.h"
#include "service/session/call_kinds.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/skill_groups.h"

#include <json/json.h>

namespace quorvex {

namespace {

constexpr int16_t kNoCall = -1;
constexpr int16_t kBoundPhoneParty = 2;  // what a login through a bound phone answers as party type
constexpr uint8_t kNoCallFromAcd = 0x31;  // the character '1'
constexpr int32_t kFullFreeAgentMode = 3;
const char* const kRemindSeparator = "#.#";
const char* const kInfoSeparator = "::";
const char* const kCallerNumbersActive = "callerNumbersActive";

// Answers a query with class 32, its dispid and name, then the value that put adds.
template <class Put>
bool answer(agent& a, const char* data, int32_t length, Put put)
{
    link_frame_reader call(data, length);
    if (!call.ok()) {
        LOG_WARN << "query without a whole head dropped";
        return true;
    }
    link_frame_writer reply(Class_FuncReturn, call.id(), call.name());
    put(reply);
    a.send_frame(reply);
    return true;
}

// The delivered call's "from a skill group" mark; 0 when the call has none.
uint8_t acd_call_mark(const local_call& call)
{
    const auto found = call.attributes.find(call_key::kIsAcdCall);
    if (found == call.attributes.end()) return 0;
    if (const char* c = std::any_cast<char>(&found->second)) return static_cast<uint8_t>(*c);
    if (const bool* b = std::any_cast<bool>(&found->second)) return *b ? 1 : 0;
    return 0;
}

}  // namespace

QUORVEX_HANDLER(agent::on_GetDeptment)
{
    const std::string name = first_skill_group_name(*configuration);
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_text(name); });
}

QUORVEX_HANDLER(agent::on_GetCorp)
{
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_text(configuration->corpName); });
}

QUORVEX_HANDLER(agent::on_GetCallType)
{
    const int16_t value = active_call && active_call->direction == 0 ? 0 : kNoCall;
    LOG_INFO << "GetCallType return: " << static_cast<int>(value);
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_int16(value); });
}

QUORVEX_HANDLER(agent::on_GetPrivateData)
{
    std::string text;
    if (active_call) {
        text = active_call->get_value(call_key::kPrivateData);
        if (ini_file().get_bool("OutDialMode", "EncodeUUIData")) text = scramble_and_base64(text);
    }
    LOG_INFO << "GetPrivateData return: " << text;
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_text(text); });
}

QUORVEX_HANDLER(agent::on_GetCallPartyType)
{
    int16_t value = kNoCall;
    if (configuration->loginType == kLoginTypeBoundPhone) {
        value = kBoundPhoneParty;
    } else if (active_call) {
        if (const call_device* remote = active_call->get_remote_device()) value = static_cast<int16_t>(remote->type);
    }
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_int16(value); });
}

QUORVEX_HANDLER(agent::on_GetRoleInCompany)
{
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_int32(configuration->loginSucc.user_role); });
}

QUORVEX_HANDLER(agent::on_GetAgentAccount)
{
    return answer(*this, data, length,
                  [&](link_frame_writer& w) { w.put_text(configuration->loginSucc.agentName_Return); });
}

QUORVEX_HANDLER(agent::on_GetIsCCNUser)
{
    return answer(*this, data, length, [](link_frame_writer& w) { w.put_int32(0); });
}

QUORVEX_HANDLER(agent::on_GetAgentType)
{
    const auto value = static_cast<int16_t>(configuration->loginSucc.agentType & 0xFFFF);
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_int16(value); });
}

QUORVEX_HANDLER(agent::on_GetIsSMSEnabled)
{
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_int32(configuration->loginSucc.iSms_Type); });
}

QUORVEX_HANDLER(agent::on_GetManagerID)
{
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_text(configuration->loginSucc.managerID); });
}

QUORVEX_HANDLER(agent::on_GetRemindTime)
{
    const auto& login = configuration->loginSucc;
    const std::string text =
        std::to_string(login.remindTalkTime) + kRemindSeparator + std::to_string(login.remindProcessTime);
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_text(text); });
}

QUORVEX_HANDLER(agent::on_GetIsMonit)
{
    const int32_t value = active_call && active_call->monitoring_call ? 1 : 0;
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_int32(value); });
}

QUORVEX_HANDLER(agent::on_GetIsCallFromACD)
{
    const uint8_t value = active_call ? acd_call_mark(*active_call) : kNoCallFromAcd;
    LOG_DEBUG << "GetIsCallFromACD return: " << static_cast<int>(value);
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_byte(value); });
}

QUORVEX_HANDLER(agent::on_GetIsOutDialOpenURL)
{
    const auto value = static_cast<int32_t>(static_cast<int8_t>(configuration->loginSucc.bOutDialOpenURL));
    LOG_DEBUG << "GetIsOutDialOpenURL return:" << value;
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_int32(value); });
}

QUORVEX_HANDLER(agent::on_GetIVRReturn)
{
    return answer(*this, data, length,
                  [&](link_frame_writer& w) { w.put_int32(configuration->queryIncrementFuncConf.funcID); });
}

QUORVEX_HANDLER(agent::on_GetIsCallInOpenURL)
{
    const auto value = static_cast<int32_t>(static_cast<int8_t>(configuration->loginSucc.bCallInOpenURL));
    LOG_DEBUG << "GetIsCallInOpenURL return:" << value;
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_int32(value); });
}

QUORVEX_HANDLER(agent::on_GetParkReasons)
{
    return answer(*this, data, length,
                  [&](link_frame_writer& w) { w.put_text(configuration->parkReasonsConf.parkReasons); });
}

QUORVEX_HANDLER(agent::on_GetIsOutDialMode)
{
    return answer(*this, data, length, [&](link_frame_writer& w) { w.put_int32(configuration->loginSucc.isOutDial); });
}

QUORVEX_HANDLER(agent::on_GetCanConference)
{
    return answer(*this, data, length,
                  [&](link_frame_writer& w) { w.put_int32(configuration->notifyAgentLoginConf.CanConference); });
}

// A selection of active caller numbers (a JSON array of groups) is applied for this login, not
// saved. A single number is kept active, and only it, in every trunk group that owns it; groups
// without active numbers stay as they are. Nothing changes when no group owns the number.
QUORVEX_HANDLER(agent::on_SetCallerSendingInDialing)
{
    link_frame_reader call(data, length);
    std::string number;
    if (!call.ok() || !call.get_text(number) || number.empty()) return false;
    if (number.front() == '[') {
        bool modified = false;
        configuration->dialSetting.set_caller_numbers_active(false, modified, number);
        return true;
    }

    dial_setting& dialling = configuration->dialSetting;
    Json::Value trunks(Json::arrayValue);
    bool matched = false;
    for (const Json::Value& group : dialling.trunk_groups) {
        Json::Value copy = group;
        const Json::Value& active = group.isObject() ? group[kCallerNumbersActive] : Json::Value();
        const std::string numbers = active.isString() ? active.asString() : std::string();
        if (!numbers.empty()) {
            copy[kCallerNumbersActive] = "";
            for (const std::string& piece : split_string(numbers, ";")) {
                if (piece != number) continue;
                copy[kCallerNumbersActive] = number;
                matched = true;
            }
        }
        trunks.append(copy);
    }
    if (!matched) return false;
    // Applied to the stored groups for this login only; the settings file keeps its numbers.
    dialling.trunk_groups = trunks;
    return true;
}

QUORVEX_HANDLER(agent::on_ActionGetFullFreeAgentInfo)
{
    const conf& c = *configuration;
    const server_endpoint acd = acd_server(c);
    send_get_depart_agent_info(acd.ip, acd.port, this->transport, kFullFreeAgentMode, std::string(), c.corpName,
                               first_skill_group_name(c));
    return true;
}

QUORVEX_HANDLER(agent::on_ACD_DepartNAgentInfo)
{
    const conf& c = *configuration;
    if (!is_from(acd_server(c), ip, port)) {
        LOG_WARN << "free-agent list not from the ACD dropped";
        return true;
    }
    SIPCCMsg_ACD_DepartNAgentInfo info;
    if (!decode_or_drop(data, length, info)) return true;
    LOG_TRACE << info.Dump();
    const std::string text = std::to_string(info.bEnd ? 1 : 0) + kInfoSeparator + first_skill_group_entry(c) +
                             kInfoSeparator + info.deptNickname + kInfoSeparator + info.freeAgentInfo.value_or("");
    send_frame(link_frame_writer(Class_FuncEvent, eventidOnGetFullFreeAgentInfo, std::string()).put_text(text));
    return true;
}

}  // namespace quorvex
