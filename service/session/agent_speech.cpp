#include "service/session/agent.h"

#include "service/foundation/Logging.h"
#include "service/protocol/control_link_args.h"
#include "service/session/ipccmsg_loop.h"
#include "service/foundation/json_text.h"
#include "service/session/login_info.h"
#include "service/speech/VoicePatter.h"
#include "service/speech/att_engine.h"

#include <cstdint>
#include <cstdlib>

// The speech-to-text engine seen from the agent: its start after a login, the desktop's commands
// (DISPID 104) and the recognised texts, which reach the desktop as event 25.

namespace quorvex {
namespace {

constexpr int32_t kAgentDirection = 0;

}  // namespace

void agent::start_att_engine()
{
    att_engine_start();
    att_engine_set_request_name(login_info->account);
    att_engine_set_state(false, false);
    att_engine_set_audio_transfer(0);
    const std::weak_ptr<agent> self = weak_from_this();
    att_engine_set_result_callback([self](int32_t direction, const std::string& text) {
        if (const std::shared_ptr<agent> a = self.lock()) a->on_attengine_get_result(direction, text);
    });
}

// Results still to come are dropped, and transcription goes off as the next login would switch it,
// so that the engine's threads end with the session.
void agent::stop_att_engine()
{
    att_engine_set_result_callback(nullptr);
    att_engine_set_state(false, false);
}

// On the engine's thread. Transcripts are customer data: the text itself goes to the log only at DEBUG.
void agent::on_attengine_get_result(int32_t direction, const std::string& text)
{
    LOG_INFO << "on_attengine_get_result  audioType:" << direction << " text length:" << std::to_string(text.size());
    LOG_DEBUG << "on_attengine_get_result  audioType:" << direction << " text:" << text;
    const std::weak_ptr<agent> self = weak_from_this();
    loop->run_in_loop([self, text, direction] {
        if (const std::shared_ptr<agent> a = self.lock()) a->notify_attengine_result(text, direction);
    });
}

void agent::notify_attengine_result(const std::string& text, int32_t direction)
{
    Json::Value result(Json::objectValue);
    result["content"] = text;
    result["role"] = direction == kAgentDirection ? "Agent" : "Customer";
    result["time"] = "";
    notify_receive_info("ATTEngineOnResult", compact_json_text(result));
}

void agent::start_speech_scripts()
{
    const std::shared_ptr<VoicePatter> player = VoicePatter::Instance();
    player->StartDownload(configuration->loginSucc.agentName_Return);
    player->StopServer();
    const std::string token = HttpServer::new_token();
    if (token.empty()) LOG_WARN << "no random token for the speech command server: only the business origin may command it";
    player->StartServer(token, *loop);
    speech_scripts_on_ = true;
    notify_receive_info("VoicePatterToken", token);
}

// The download pass is told to stop and is joined off the loop; a transfer in progress ends at its next block.
void agent::stop_speech_scripts()
{
    const std::shared_ptr<VoicePatter> player = VoicePatter::Instance();
    player->StopDownload();
    player->StopServer();
    speech_scripts_on_ = false;
}

void agent::apply_trunk_command(const std::string& param)
{
    Json::Value command;
    parse_json(param, command);
    const Json::Value& save = command.isObject() ? command["save"] : Json::Value::nullSingleton();
    const bool saved = save.isString() && save.asString() == "1";
    const Json::Value& trunks = command.isObject() ? command["trunks"] : Json::Value::nullSingleton();
    if (!trunks.isNull() && !trunks.isArray()) return;
    bool modified = false;
    configuration->dialSetting.set_caller_numbers_active(saved, modified, compact_json_text(trunks));
}

QUORVEX_HANDLER(agent::action_send_cmd)
{
    link_frame_reader call(data, length);
    std::string text;
    if (!call.ok() || !call.get_text(text)) return false;
    Json::Value command;
    if (!parse_json(text, command) || !command.isObject()) return false;
    const Json::Value& name_value = command["name"];
    const Json::Value& param_value = command["param"];
    const std::string name = name_value.isConvertibleTo(Json::stringValue) ? name_value.asString() : std::string();
    const std::string param = param_value.isConvertibleTo(Json::stringValue) ? param_value.asString() : std::string();
    LOG_DEBUG << "action_send_cmd:  " << name << "," << param;
    if (name == "ATTEngineChangeState") {
        // Two switch characters, the agent's then the customer's; a shorter param changes nothing.
        if (param.size() >= 2) att_engine_set_state(param[0] == '1', param[1] == '1');
    } else if (name == "ATTEngineSetCutTime") {
        const long ms = std::strtol(param.c_str(), nullptr, 10);
        att_engine_set_cut_time(ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms < 0 ? 0 : ms));
    } else if (name == "ATTEngineSetAudioTransfer") {
        att_engine_set_audio_transfer(param == "udp" ? 0 : 1);
    } else {
        apply_trunk_command(param);
    }
    return true;
}

}  // namespace quorvex
