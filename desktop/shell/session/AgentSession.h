#pragma once
// The agent's session as the control reports it: who is logged in, the agent's rights, the state and
// the call. One object, owned by the application; the login window writes it while it handles the
// control's events and tells the readers through the signals, the other windows read it.

#include <QObject>

#include <string>

// "Waiting", "Talking", ... for the agent states 0 to 17; "Unknown" for any other value.
const char* AgentStateName(int state);

// The MD5 digest of the text as upper-case hexadecimal digits.
std::string Md5Upper(const std::string& text);

class AgentSession : public QObject {
    Q_OBJECT
public:
    explicit AgentSession(QObject* parent = nullptr) : QObject(parent) {}

    // Told by the writer once a group of fields is consistent.
    void NotifyState() { emit stateChanged(m_nState, m_nPrevState); }
    void NotifyAgent() { emit agentChanged(); }
    void NotifyCall() { emit callChanged(); }

    // The page tokens of the login, from the company, the account and the password (which is not kept):
    // the pages check them, so they go into the pages' addresses and nowhere else.
    void SetLoginTokens(const std::string& password);

    // The login.
    bool m_bLoggedOn = false;
    int m_nLoginType = 0;  // 1: bound phone
    bool m_bSaveInfo = true, m_bSavePassword = false;
    std::string m_strAccount;  // as the agent typed it
    std::string m_strLogonInfo, m_strLogonInfoCoded;

    // The agent, read from the control after the login.
    int m_nAgentType = -1, m_nRole = 2, m_nIvrReturn = -1;
    int m_nRemindFirst = 0, m_nRemindSecond = 0;
    bool m_bSmsEnabled = false, m_bCanConference = false;
    std::string m_strAgentAccount, m_strDepartment, m_strCompany;
    std::string m_strDisplayAccount, m_strDisplayDepartment, m_strSkillGroup, m_strSkillDepartment;
    std::string m_strNotifyLogin, m_strCallTip;

    // The state.
    int m_nState = 0, m_nPrevState = 0;
    bool m_bResetPending = false, m_bToolbarDial = false;
    bool m_bHideNumbers = false;  // the platform hides the customers' numbers from this agent

    // The call.
    int m_nCallType = -1, m_nCallPartyType = 0;
    std::string m_strCallId, m_strCaller, m_strCallee, m_strPrivateData, m_strOriginalData, m_strCallerName;

signals:
    void stateChanged(int state, int previous);
    void agentChanged();
    void callChanged();
};
