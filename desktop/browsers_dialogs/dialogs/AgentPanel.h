#pragma once
// What the call dialogs ask of the agent-panel control. An action answers false when the control
// refused it because the service has no handler for it, so that the dialog tells the agent at once
// instead of waiting for an answer that never comes.

#include <cstdint>
#include <optional>
#include <string>

class IAgentPanel {
public:
    virtual ~IAgentPanel() = default;

    virtual bool ActionSendDTMF(int16_t key) = 0;
    virtual bool ActionGetFullFreeAgentInfo() = 0;
    virtual bool ActionAgentOutDial(const std::string& target, int16_t kind) = 0;
    virtual bool ActionSendSMS(const std::string& numbers, const std::string& text) = 0;
    virtual bool ActionSendChat(const std::string& text) = 0;
    virtual bool ActionSendCmd(const std::string& name, const std::string& value) = 0;
    virtual bool ActionTransferToIVR(const std::string& text, int32_t flag, const std::string& language,
                                     const std::string& business_type, int16_t mode) = 0;
    // "languages#.#business types"; nothing when the control refused.
    virtual std::optional<std::string> GetTransferToIVRParamsInfo() = 0;
};

// The shell's control front (CCorvane) as the dialogs see it: the front tells by dispid which of its
// methods reach the service.
template <class Control>
class ControlPanel final : public IAgentPanel {
public:
    enum Dispid : int32_t { kFreeAgents = 25, kAgentOutDial = 66, kSendDTMF = 29, kSendSMS = 33, kSendChat = 34, kTransferToIVR = 73, kIVRParams = 74, kSendCmd = 104 };

    explicit ControlPanel(Control& control) : control_(control) {}

    bool ActionSendDTMF(int16_t key) override { return served(kSendDTMF) && (control_.ActionSendDTMF(key), true); }
    bool ActionGetFullFreeAgentInfo() override
    {
        return served(kFreeAgents) && (control_.ActionGetFullFreeAgentInfo(), true);
    }
    bool ActionAgentOutDial(const std::string& target, int16_t kind) override
    {
        return served(kAgentOutDial) && (control_.ActionAgentOutDial(target, kind), true);
    }
    bool ActionSendSMS(const std::string& numbers, const std::string& text) override
    {
        return served(kSendSMS) && (control_.ActionSendSMS(numbers, text), true);
    }
    bool ActionSendChat(const std::string& text) override { return served(kSendChat) && (control_.ActionSendChat(text), true); }
    bool ActionSendCmd(const std::string& name, const std::string& value) override
    {
        return served(kSendCmd) && (control_.ActionSendCmd(name, value), true);
    }
    bool ActionTransferToIVR(const std::string& text, int32_t flag, const std::string& language,
                             const std::string& business_type, int16_t mode) override
    {
        return served(kTransferToIVR) && (control_.ActionTransferToIVR(text, flag, language, business_type, mode), true);
    }
    std::optional<std::string> GetTransferToIVRParamsInfo() override
    {
        if (!served(kIVRParams)) return std::nullopt;
        return control_.GetTransferToIVRParamsInfo();
    }

private:
    bool served(int32_t dispid) const { return Control::IsServed(dispid); }

    Control& control_;
};
