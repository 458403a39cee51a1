#pragma once
// The control's events that concern the main window rather than the login: queue, agent lists,
// network loss, the pre-dial end, out-dial confirmations, the servers' messages, speech-to-text and
// trunk results, and the notices of event 18 that act on the main window. Each reaches the main
// window as its message, and the pages as their status text; the login window keeps the rest.

#include <functional>
#include <string>

class AgentSession;
class CCorvane;
class CMainFrame;

class ControlEventRelay {
public:
    using message_box = std::function<int(const std::string& title, const std::string& text, int with_cancel)>;
    // A server's message; with_check offers "do not show again", and the result says whether it was
    // ticked.
    using message_dialog = std::function<bool(const std::string& sender, const std::string& text, bool with_check)>;

    ControlEventRelay(CCorvane& control, AgentSession& session, CMainFrame& frame, message_box box);

    void SetMessageDialog(message_dialog dialog) { dialog_ = std::move(dialog); }

    // The control's events, by their handlers' names.
    void OnOnQueueSize(int32_t count);
    void OnOnGetFullFreeAgentInfo(const std::string& list);
    void OnOnGetFullTalkingAgentInfo(const std::string& list);
    void OnOnAudioLostRate(const std::string& rate);
    void OnOnPreOutDialEnd(const std::string& text);
    void OnOnAgentOutdialConf(const std::string& call_id);
    void OnOnACDSendStrMsg(const std::string& sender, const std::string& text);
    void OnOnLoginSendStrMsg(int32_t id, const std::string& sender, const std::string& text);
    void OnOnReceiveInfo(const std::string& command, const std::string& data);
    // The notices of event 18 acted on here (the text already has its language tokens replaced).
    void OnUserLoginInfo(int16_t type, const std::string& text);

private:
    void balloon(int control_id, const std::string& html, bool with_icon);
    void reset_request();

    CCorvane& control_;
    AgentSession& session_;
    CMainFrame& frame_;
    message_box box_;
    message_dialog dialog_;
};
