/*
 * Builds one fully populated call message by plain assignment and returns it by value, so a caller
 * may change its copy freely. Addresses and most ports pass through inet_addr and htons, which
 * means the fields hold network byte order; numbers such as unit and talkType stay in host order.
 */
#pragma once
// A delivered call with every field set, as the ACD sends it; the tests check its bytes and the
// benchmark times it.

#include "service/protocol/call_messages.h"

#include <arpa/inet.h>

// Being inline lets several source files include this header without duplicate definitions at link
// time.
inline SIPCCMsg_ACD_CallDelivered golden_call_delivered()
{
    SIPCCMsg_ACD_CallDelivered m;
    m.callID = "c-1001";
    m.keyWord = "kw";
    m.callerName = "Ann";
    m.callerType = 0;
    m.uuiData = "uui";
    m.audioIP = inet_addr("10.1.2.3");
    m.audioPort = htons(8000);
    m.lanIP = inet_addr("192.168.1.5");
    m.lanMainSockPort = htons(5060);
    m.gwPartNo = "gw7";
    m.wPstnAgentLineNo = "801";
    m.userLineNo = "13900001111";
    m.userLineIP = inet_addr("10.9.8.7");
    m.userLinePort = htons(6000);
    m.comSymbol = "cs";
    m.uuiData2 = "u2";
    m.bIsFromDept = true;
    // These three take an address followed by two ports, all already in network order; swapping
    // the ports would compile unnoticed.
    m.sipBoard = {inet_addr("10.0.0.1"), htons(20000), htons(20001)};
    m.sipTrans = {inet_addr("10.0.0.2"), htons(20002), htons(20003)};
    m.sipAgentPhone = {inet_addr("10.0.0.3"), htons(20004), htons(20005)};
    m.agentUUIData = "agent-uui";
    m.originalData = "orig";
    m.trans = "tcp";
    m.codec = "pcmu";
    m.unit = 3;
    m.conferencePort1 = htons(7000);
    m.conferencePort2 = htons(7001);
    m.SkillGroupID = "sg1";
    m.SkillGroupName = "Sales";
    m.mediaInfo.Add("p", "udp/rtp");
    m.mediaInfo.Add("c", "0");
    m.audioRtpPort = htons(9000);
    m.talkType = 4;
    m.extraText1 = "e1";
    m.extraText2 = "e2";
    m.callExt.firstNumber = 7;
    m.callExt.clientKind = 3;
    m.callExt.videoIp = inet_addr("10.0.0.9");
    m.callExt.videoPort = htons(30000);
    m.extraText3 = "e3";
    return m;
}
