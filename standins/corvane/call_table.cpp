/*
 * Keeps the fixed list of methods that can be called, each with its dispid, its name and the kinds
 * of its arguments and answer, and finds a row by number or by name. Both lookups walk the table
 * from the top and hand out a pointer into it, or nullptr when nothing matches. The table is
 * constant and lives as long as the process, so callers may keep the pointer, never free it, and
 * need no lock to read it.
 */
#include "standins/corvane/call_table.h"

#include "service/protocol/control_link_ids.h"

namespace corvane {
namespace {

using namespace quorvex;

// Each letter in the third column stands for one argument, in calling order: "sissh" is a text, an
// int32, two texts and an int16. The string's length is therefore the argument count, and
// command_call checks and packs typed values by it, so a letter changed here changes what is
// accepted and sent. ActionSetMuteModeEx is the one row whose answer has several values.
constexpr call_signature kCalls[] = {
    {dispidActionLogon2, "ActionLogon2", "ssshs", ""},
    {dispidActionLogout, "ActionLogout", "", ""},
    {dispidActionLogonAgain, "ActionLogonAgain", "", ""},
    {dispidActionCallDepartment, "ActionCallDepartment", "s", ""},
    {dispidActionCallOtherAgent, "ActionCallOtherAgent", "s", ""},
    {dispidActionCallPstn, "ActionCallPstn", "s", ""},
    {dispidActionCallExtNum, "ActionCallExtNum", "s", ""},
    {dispidActionCallOtherDepartment, "ActionCallOtherDepartment", "s", ""},
    {dispidActionOnHook, "ActionOnHook", "", ""},
    {dispidActionOffHook, "ActionOffHook", "", ""},
    {dispidActionPark, "ActionPark", "", ""},
    {dispidActionUnPark, "ActionUnPark", "", ""},
    {dispidActionProcess, "ActionProcess", "", ""},
    {dispidActionUnProcess, "ActionUnProcess", "", ""},
    {dispidActionHold, "ActionHold", "", ""},
    {dispidActionUnHold, "ActionUnHold", "", ""},
    {dispidActionTransfer, "ActionTransfer", "", ""},
    {dispidActionAutoTransfer, "ActionAutoTransfer", "", ""},
    {dispidActionStartMonit, "ActionStartMonit", "s", ""},
    {dispidActionStopMonit, "ActionStopMonit", "", ""},
    {dispidActionGetFullFreeAgentInfo, "ActionGetFullFreeAgentInfo", "", ""},
    {dispidActionGetTalkingAgent, "ActionGetTalkingAgent", "", ""},
    {dispidActionSendDTMF, "ActionSendDTMF", "h", ""},
    {dispidActionSendChat, "ActionSendChat", "s", ""},
    {dispidGetDeptment, "GetDeptment", "", "s"},
    {dispidGetCorp, "GetCorp", "", "s"},
    {dispidGetCallType, "GetCallType", "", "h"},
    {dispidGetPrivateData, "GetPrivateData", "", "s"},
    {dispidGetCallPartyType, "GetCallPartyType", "", "h"},
    {dispidInitialize, "Initialize", "s", ""},
    {dispidExit, "Exit", "", ""},
    {dispidGetRoleInCompany, "GetRoleInCompany", "", "i"},
    {dispidGetAgentAccount, "GetAgentAccount", "", "s"},
    {dispidGetIsCCNUser, "GetIsCCNUser", "", "i"},
    {dispidGetAgentType, "GetAgentType", "", "h"},
    {dispidGetIsSMSEnabled, "GetIsSMSEnabled", "", "i"},
    {dispidGetManagerID, "GetManagerID", "", "s"},
    {dispidGetRemindTime, "GetRemindTime", "", "s"},
    {dispidGetIsMonit, "GetIsMonit", "", "i"},
    {dispidActionSetMuteMode, "ActionSetMuteMode", "i", ""},
    {dispidActionTransferToIVR, "ActionTransferToIVR", "sissh", ""},
    {dispidGetIsCallFromACD, "GetIsCallFromACD", "", "b"},
    {dispidGetIsOutDialOpenURL, "GetIsOutDialOpenURL", "", "i"},
    {dispidGetIVRReturn, "GetIVRReturn", "", "i"},
    {dispidGetIsCallInOpenURL, "GetIsCallInOpenURL", "", "i"},
    {dispidGetParkReasons, "GetParkReasons", "", "s"},
    {dispidSetCallerSendingInDialing, "SetCallerSendingInDialing", "s", ""},
    {dispidGetIsOutDialMode, "GetIsOutDialMode", "", "i"},
    {dispidActionSetMuteModeEx, "ActionSetMuteModeEx", "iii", "iii"},
    {dispidActionStartConference, "ActionStartConference", "", ""},
    {dispidActionEndConference, "ActionEndConference", "", ""},
    {dispidGetCanConference, "GetCanConference", "", "i"},
    {dispidStopPlayAgentID, "StopPlayAgentID", "", ""},
    {dispidActionWebChatClear, "ActionWebChatClear", "si", ""},
    {dispidActionWebChatReportTimeOut, "ActionWebChatReportTimeOut", "s", ""},
    {dispidActionSendCmd, "ActionSendCmd", "s", ""},
    {dispidActionMonitorClearCall, "ActionMonitorClearCall", "", ""},
    {dispidActionMonitorEarTalk, "ActionMonitorEarTalk", "", ""},
    {dispidActionMonitorStopEarTalk, "ActionMonitorStopEarTalk", "", ""},
    {dispidActionMonitorInterrupt, "ActionMonitorInterrupt", "", ""},
};

// Must stay the exact lead of the dispid constants' names, because the lookup by name cuts off
// this many characters.
constexpr const char* kDispidPrefix = "dispid";

}  // namespace

const call_signature* find_call(int32_t dispid)
{
    // Dispids are expected to be unique: with two rows of the same number, the later one could be
    // found by its name but not by its number.
    for (const call_signature& c : kCalls) {
        if (c.dispid == dispid) return &c;
    }
    // A normal outcome for an unknown number, so callers test for it unless the row is certain to
    // be in the table.
    return nullptr;
}

const call_signature* find_call(const std::string& name)
{
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    // "dispidActionCallPstn" loses six characters and becomes "ActionCallPstn"; a name without the
    // prefix is used as it is, and "dispid" alone becomes an empty name that matches no row.
    const std::string bare = name.rfind(kDispidPrefix, 0) == 0 ? name.substr(std::char_traits<char>::length(kDispidPrefix)) : name;
    for (const call_signature& c : kCalls) {
        // Compares the text, not the pointers, since bare is a std::string. The whole name must
        // match, including case: "actioncallpstn" is not found.
        if (bare == c.name) return &c;
    }
    return nullptr;
}

}  // namespace corvane
