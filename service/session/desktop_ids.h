#pragma once
// Numbers of the events the service sends to the agent-panel control and of the function calls it
// answers, as the control numbers them.

#include <cstdint>

namespace quorvex {

enum desktop_event_id : int32_t {
    eventidOnLogin = 1,
    eventidOnAgentLoginSucc = 2,
    eventidOnAgentMakeCallConf = 4,
    eventidOnClientStateChange = 5,
    eventidOnCallDelivered = 6,
    eventidOnChatMsgDelivered = 8,
    eventidOnQueueSize = 9,
    eventidOnGetFullFreeAgentInfo = 12,
    eventidOnAudioLostRate = 14,
    eventidOnAgentLoginFailed = 15,
    eventidOnPreOutDialEnd = 17,
    eventidOnUserLoginInfo = 18,
    eventidOnAgentOutdialConf = 19,
    eventidOnAddTalkToWebChat = 24,
};

enum desktop_dispid : int32_t {
    dispidActionLogon2 = 2,
    dispidActionGetFullFreeAgentInfo = 25,
    dispidGetDeptment = 40,
    dispidGetCorp = 41,
    dispidGetCallType = 42,
    dispidGetPrivateData = 44,
    dispidGetCallPartyType = 48,
    dispidGetRoleInCompany = 52,
    dispidGetAgentAccount = 53,
    dispidGetIsCCNUser = 54,
    dispidGetAgentType = 55,
    dispidGetIsSMSEnabled = 56,
    dispidGetManagerID = 59,
    dispidGetRemindTime = 63,
    dispidGetIsMonit = 67,
    dispidGetIsCallFromACD = 75,
    dispidGetIsOutDialOpenURL = 77,
    dispidGetIVRReturn = 78,
    dispidGetIsCallInOpenURL = 88,
    dispidGetParkReasons = 89,
    dispidSetCallerSendingInDialing = 91,
    dispidGetIsOutDialMode = 93,
    dispidGetCanConference = 98,
};

// Kinds of the user-login-info event that this part of the service sends.
enum user_login_info_kind : int16_t {
    kLoginInfoTollReminder = 27,
    kLoginInfoServiceQuits = 30,
    kLoginInfoCallViaDesktop = 54,
};

}  // namespace quorvex
