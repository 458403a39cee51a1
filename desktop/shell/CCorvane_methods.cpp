// The 108 methods: each is one call by its dispid with its arguments in the link's widths (text,
// int16 for short, int32 for long and BOOL), or a getter.

#include "desktop/shell/CCorvane.h"
#include "desktop/shell/corvane_invoke.h"

#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"

using namespace quorvex;

// Forwards the desktop's calls on CCorvane over the control link, each under its own dispid. Five
// macros write the plain methods; the others are written out because they take several arguments
// or one that is not text. Getters without an argument wait on query_text or query_number for
// their value, while actions go through invoke and return nothing, so their outcome reaches
// CLoginDlg as events such as OnLogin or OnAgentLoginFailed. Methods that need work on this side,
// such as ActionPark, are defined in CCorvane_local.cpp and must not be listed here as well.
#define CORVANE_TEXT_GETTER(Name) \
    std::string CCorvane::Name() { return query_text(dispid##Name, #Name); }
// The cast keeps 16 bits, so this macro suits only values within int16_t: 65536 would come back as
// 0.
#define CORVANE_SHORT_GETTER(Name) \
    int16_t CCorvane::Name() { return static_cast<int16_t>(query_number(dispid##Name, #Name)); }
// Folds every nonzero answer to 1, so an answer of -1 or 2 also reads as 1.
#define CORVANE_BOOL_GETTER(Name) \
    BOOL CCorvane::Name() { return query_number(dispid##Name, #Name) != 0 ? 1 : 0; }
#define CORVANE_ACTION(Name) \
    void CCorvane::Name() { invoke(dispid##Name, #Name); }
// The text goes out as given, empty or not. ActionAgentOutDial ends in methods written by this
// macro: kind 5 in ActionCallPstn, kinds 2 and 4 in ActionCallOtherAgent.
#define CORVANE_TEXT_ACTION(Name) \
    void CCorvane::Name(const std::string& a) { invoke(dispid##Name, #Name, a); }

void CCorvane::ActionLogon(const std::string& a, const std::string& b, int16_t c, const std::string& d)
{
    invoke(dispidActionLogon, "ActionLogon", a, b, c, d);
}
void CCorvane::ActionLogon2(const std::string& a, const std::string& account, const std::string& password,
                            int16_t option, const std::string& server)
{
    // CLoginDlg::logon passes an empty first text and adds 1 to the option when the agent uses a
    // server of their own. It comes here for a typed login and again when a lost service is back.
    invoke(dispidActionLogon2, "ActionLogon2", a, account, password, option, server);
}
// The macros paste each name onto "dispid", so it must match its constant letter for letter,
// GetMoudleFilePath included; a name changed on one side only does not compile.
CORVANE_ACTION(ActionLogout)
CORVANE_ACTION(ActionLogonAgain)
CORVANE_TEXT_ACTION(ActionCallDepartment)
CORVANE_TEXT_ACTION(ActionCallAgent)
CORVANE_TEXT_ACTION(ActionCallOtherAgent)
CORVANE_TEXT_ACTION(ActionCallPstn)
CORVANE_TEXT_ACTION(ActionCallExtNum)
CORVANE_TEXT_ACTION(ActionCallOtherDepartment)
CORVANE_ACTION(ActionOnHook)
CORVANE_ACTION(ActionOffHook)
CORVANE_ACTION(ActionUnPark)
CORVANE_ACTION(ActionProcess)
CORVANE_ACTION(ActionUnProcess)
CORVANE_ACTION(ActionHold)
CORVANE_ACTION(ActionUnHold)
CORVANE_ACTION(ActionTransfer)
CORVANE_ACTION(ActionAutoTransfer)
void CCorvane::ActionStartMonit(const std::string& agent, const std::string& b, const std::string& c)
{
    invoke(dispidActionStartMonit, "ActionStartMonit", agent, b, c);
}
CORVANE_ACTION(ActionStopMonit)
CORVANE_TEXT_ACTION(ActionForceDisconnect)
CORVANE_ACTION(ActionGetFullFreeAgentInfo)
CORVANE_ACTION(ActionGetGroupInfo)
CORVANE_TEXT_ACTION(ActionGetOneGroupFreeAgentInfo)
CORVANE_ACTION(ActionGetTalkingAgent)
void CCorvane::ActionSendDTMF(int16_t key) { invoke(dispidActionSendDTMF, "ActionSendDTMF", key); }
void CCorvane::ActionChangePassword(const std::string& a, const std::string& b, const std::string& c)
{
    invoke(dispidActionChangePassword, "ActionChangePassword", a, b, c);
}
void CCorvane::ActionChangeEarphoneVolume(int16_t v) { invoke(dispidActionChangeEarphoneVolume, "ActionChangeEarphoneVolume", v); }
void CCorvane::ActionChangeMicVolume(int16_t v) { invoke(dispidActionChangeMicVolume, "ActionChangeMicVolume", v); }
CORVANE_TEXT_ACTION(ActionSendChat)
void CCorvane::ConfigPortSettings(BOOL a, int32_t b, int32_t c, int32_t d, BOOL e, BOOL f)
{
    // All six arguments travel as int32, so two swapped ones would compile unnoticed; keep the
    // order of the signature.
    invoke(dispidConfigPortSettings, "ConfigPortSettings", a, b, c, d, e, f);
}
void CCorvane::ConfigRecSettings(BOOL a) { invoke(dispidConfigRecSettings, "ConfigRecSettings", a); }
void CCorvane::ConfigOutDialSettings(BOOL a, BOOL b, const std::string& c, const std::string& d)
{
    invoke(dispidConfigOutDialSettings, "ConfigOutDialSettings", a, b, c, d);
}
void CCorvane::ConfigSoundSettings(BOOL a, BOOL b, BOOL c, BOOL d)
{
    invoke(dispidConfigSoundSettings, "ConfigSoundSettings", a, b, c, d);
}
// Nothing is cached here: each getter asks again on every call. OnOnLogin therefore copies what it
// needs, such as the agent type and account, into its own fields.
CORVANE_SHORT_GETTER(GetLoginManner)
CORVANE_TEXT_GETTER(GetDeptment)
CORVANE_TEXT_GETTER(GetCorp)
CORVANE_SHORT_GETTER(GetCallType)
CORVANE_TEXT_GETTER(GetCallFrom)
CORVANE_TEXT_GETTER(GetPrivateData)
CORVANE_TEXT_GETTER(GetRecInvokeID)
CORVANE_SHORT_GETTER(GetClientState)
CORVANE_SHORT_GETTER(GetLogonType)
CORVANE_SHORT_GETTER(GetCallPartyType)
CORVANE_BOOL_GETTER(GetAgentHasLogon)
void CCorvane::Exit()
{
    // Set before the call, so that code running while the call is under way already finds the exit
    // requested.
    exit_requested_ = true;
    invoke(dispidExit, "Exit");
}
CORVANE_SHORT_GETTER(GetRoleInCompany)
CORVANE_TEXT_GETTER(GetAgentAccount)
CORVANE_BOOL_GETTER(GetIsCCNUser)
CORVANE_SHORT_GETTER(GetAgentType)
CORVANE_BOOL_GETTER(GetIsSMSEnabled)
CORVANE_TEXT_GETTER(GetAgentExtNum)
CORVANE_TEXT_GETTER(GetAgentPhoneNo)
CORVANE_TEXT_GETTER(GetManagerID)
CORVANE_BOOL_GETTER(GetIsSuperAgent)
CORVANE_BOOL_GETTER(GetIsMasterSuperAgent)
CORVANE_TEXT_GETTER(GetRemindTime)
CORVANE_ACTION(ActionSettings)
CORVANE_ACTION(ActionMonit)
CORVANE_BOOL_GETTER(GetIsMonit)
CORVANE_TEXT_GETTER(GetSMSParamsInfo)
CORVANE_TEXT_GETTER(GetAllSettings)
std::string CCorvane::GetBriefStatisticInfo(const std::string& a)
{
    // A getter with an argument: nothing in the desktop calls it and the service answers none.
    invoke(dispidGetBriefStatisticInfo, "GetBriefStatisticInfo", a);
    // invoke hands nothing back to this method, so the result is empty whatever the argument.
    return std::string();
}
CORVANE_ACTION(ActionSaveBriefStatisticInfo)
void CCorvane::ActionSetMuteMode(BOOL mute) { invoke(dispidActionSetMuteMode, "ActionSetMuteMode", mute); }
void CCorvane::ActionTransferToIVR(const std::string& a, BOOL b, const std::string& c, const std::string& d,
                                   int16_t kind)
{
    // The kind is an int16 and goes last, after the three texts and the int32 flag.
    invoke(dispidActionTransferToIVR, "ActionTransferToIVR", a, b, c, d, kind);
}
CORVANE_BOOL_GETTER(GetIsCallFromACD)
CORVANE_BOOL_GETTER(GetIsOutDialOpenURL)
CORVANE_SHORT_GETTER(GetIVRReturn)
void CCorvane::SetProductVersion(int16_t a, const std::string& b) { invoke(dispidSetProductVersion, "SetProductVersion", a, b); }
CORVANE_TEXT_GETTER(GetRecInvokePath)
CORVANE_TEXT_GETTER(GetAgentID)
CORVANE_TEXT_ACTION(SetOriginalData)
CORVANE_TEXT_ACTION(ActionOutDial)
CORVANE_TEXT_ACTION(SetSelectGroup)
CORVANE_TEXT_ACTION(ActionAutoTransferEx)
void CCorvane::ActionOutDialWithRecSetting(const std::string& a, const std::string& b)
{
    invoke(dispidActionOutDialWithRecSetting, "ActionOutDialWithRecSetting", a, b);
}
CORVANE_TEXT_ACTION(ActionOffHookWithRecSetting)
CORVANE_BOOL_GETTER(GetIsCallInOpenURL)
CORVANE_TEXT_GETTER(GetParkReasons)
CORVANE_TEXT_ACTION(SetCallerSendingInDialing)
void CCorvane::ActionJoinOutDialMode(BOOL join) { invoke(dispidActionJoinOutDialMode, "ActionJoinOutDialMode", join); }
CORVANE_BOOL_GETTER(GetIsOutDialMode)
CORVANE_TEXT_GETTER(GetMoudleFilePath)
void CCorvane::ActionSetMuteModeEx(int32_t device, int32_t volume, BOOL on)
{
    invoke(dispidActionSetMuteModeEx, "ActionSetMuteModeEx", device, volume, on);
}
CORVANE_ACTION(ActionStartConference)
CORVANE_ACTION(ActionEndConference)
CORVANE_BOOL_GETTER(GetCanConference)
CORVANE_ACTION(StopPlayAgentID)
CORVANE_ACTION(ActionACDAutoLogin)
void CCorvane::SetLogonMode(int16_t mode) { invoke(dispidSetLogonMode, "SetLogonMode", mode); }
void CCorvane::ActionWebChatClear(const std::string& call_id, BOOL flag)
{
    // CheckWebChatTimeout passes flag 0 for an expired talk, which makes the platform hang it up.
    invoke(dispidActionWebChatClear, "ActionWebChatClear", call_id, flag);
}
// The text is a JSON object whose sessionInfo array holds each talk's callID and its idle time in
// seconds: 1500 ms without activity goes out as 1.5. ReportWebChatTimeout makes no call when there
// are no talks.
CORVANE_TEXT_ACTION(ActionWebChatReportTimeOut)
CORVANE_ACTION(ActionMonitorClearCall)
CORVANE_ACTION(ActionMonitorEarTalk)
CORVANE_ACTION(ActionMonitorStopEarTalk)
CORVANE_ACTION(ActionMonitorInterrupt)
