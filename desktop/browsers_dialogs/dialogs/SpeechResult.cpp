/*
 * Reads one speech-to-text result from JSON and formats it for the transcript. It also builds the
 * two-digit engine state, the agent's digit first.
 */
#include "desktop/browsers_dialogs/dialogs/SpeechResult.h"

#include "desktop/browsers_dialogs/dialogs/FreeAgentList.h"
#include "service/foundation/json_text.h"

namespace call_dialogs {

namespace {

constexpr const char* kIndent = "\n   ";

}  // namespace

std::optional<SpeechResult> ParseSpeechResult(const std::string& text)
{
    Json::Value root;
    if (!quorvex::parse_json(text, root) || !root.isObject()) return std::nullopt;
    const Json::Value& role = root["role"];
    const Json::Value& content = root["content"];
    // A missing member reads as null and fails this test, so it is refused like a number would be.
    if (!role.isString() || !content.isString()) return std::nullopt;
    SpeechResult result{role.asString(), Trim(content.asString()), SpeechRole::other};
    // The match is exact and case-sensitive; "agent" stays other, though its role text is still
    // kept.
    if (result.role == "Agent") result.kind = SpeechRole::agent;
    if (result.role == "Customer") result.kind = SpeechRole::customer;
    return result;
}

std::string TranscriptPiece(const SpeechResult& result, bool transcript_empty)
{
    // The piece ends in an indented line, so the next one needs its own line break before "[".
    return (transcript_empty ? "[" : "\n[") + result.role + "]" + kIndent + result.content + kIndent;
}

std::string EngineState(bool agent, bool customer)
{
    return std::string(agent ? "1" : "0") + (customer ? "1" : "0");
}

}  // namespace call_dialogs
