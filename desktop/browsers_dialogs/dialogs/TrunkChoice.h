#pragma once
// The trunk configuration the service sends after login (JSON, or "TooBigData" when it was too large
// to pass) and the choice of caller numbers sent back with the command "UpdateTrunksFromGui".

#include <optional>
#include <string>
#include <vector>

namespace call_dialogs {

constexpr const char* kTooBigData = "TooBigData";
constexpr const char* kTrunksFromGui = "UpdateTrunksFromGui";

struct TrunkOffer {
    bool usable = false;               // JSON with a trunk list; nothing is offered or sent otherwise
    std::vector<std::string> numbers;  // every trunk's numbers, trimmed, each once, in order
    std::vector<std::string> active;   // those of them some trunk has active
    bool modified = false;             // the service changed the active numbers on its own
};

TrunkOffer ReadTrunks(const std::string& text);

// The outgoing JSON for the received text: each trunk whole, its active numbers replaced by the
// chosen ones it owns (every one of its own numbers when nothing is chosen). Nothing when the text is
// not usable.
std::optional<std::string> TrunkChoiceJson(const std::string& text, const std::vector<std::string>& chosen, bool save);

}  // namespace call_dialogs
