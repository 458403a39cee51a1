#pragma once
// One result of the service's speech-to-text engine: {"role": ..., "content": ...}, the agent's
// speech under "Agent", the customer's under "Customer", any other role a third kind.

#include <optional>
#include <string>

namespace call_dialogs {

enum class SpeechRole { agent, customer, other };

struct SpeechResult {
    std::string role;
    std::string content;  // trimmed
    SpeechRole kind = SpeechRole::other;
};

// Nothing for text that is not a JSON object with string members "role" and "content".
std::optional<SpeechResult> ParseSpeechResult(const std::string& text);

// What the transcript gains: "[role]", an indented line with the content and an indented empty
// line; on a transcript that is not empty the role starts a new line.
std::string TranscriptPiece(const SpeechResult& result, bool transcript_empty);

// The engine's commands and their values.
constexpr const char* kChangeState = "ATTEngineChangeState";
constexpr const char* kSetCutTime = "ATTEngineSetCutTime";
constexpr const char* kSetAudioTransfer = "ATTEngineSetAudioTransfer";
std::string EngineState(bool agent, bool customer);  // "10", "01", ...

}  // namespace call_dialogs
