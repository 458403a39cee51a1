/*
 * Lays out the login messages as structs whose fields() template hands the members, in wire order,
 * to a visitor f. Where f.more() answers false the visit stops, and the members behind that point
 * keep the values they had, which on a fresh object are the initial values written in the struct.
 * Members between two such checks belong together, so an added member goes to the end behind a
 * check of its own. at() numbers the lines of the dump and does not move a member on the wire,
 * while hide() and secret() keep it out of the dump. The user login also overwrites its password
 * and token.
 */
#pragma once
// The messages with which the service finds its platform and signs the agent in with the login
// server: the redirect queries, the user login and its answers, and the login's follow-up queries.

#include "service/protocol/message_codec.h"
#include "service/protocol/wire_block_ending_early.h"

#include <string>
#include <vector>

namespace Json {
// A forward declaration is enough for the reference parameter of parse_service_list, so this
// header does not pull in the JSON library; a caller that creates a Json::Value includes it
// itself.
class Value;
}

struct SIPCCMsg_Redirect_SearchPlatform
    : quorvex::wire::message<SIPCCMsg_Redirect_SearchPlatform, SIPCCMsg_Redirect> {
    static constexpr const char* dump_name = "SIPCCMsg_Redirect_SearchPlatform";

    std::string managerID;
    std::string corpName;
    std::string agentID;
    std::string extraText1;
    std::string extraText2;

    SIPCCMsg_Redirect_SearchPlatform() : message(quorvex::Class_Redirect, quorvex::Type_Redirect_SearchPlatform) {}

    // The using directive sits inside the function body, so the names of quorvex::wire do not
    // spill into the files that include this header.
    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("managerID", managerID));
        // The query may end after managerID. Once corpName is present the three texts behind it
        // must follow, because no check stands between them.
        if (!f.more()) return;
        f(string_field("corpName", corpName));
        f(string_field("agentID", agentID));
        f(string_field("extraText1", extraText1).hide());
        f(string_field("extraText2", extraText2).hide());
    }
};

struct SIPCCMsg_Redirect_SearchPlatformConf
    : quorvex::wire::message<SIPCCMsg_Redirect_SearchPlatformConf, SIPCCMsg_Redirect> {
    static constexpr const char* dump_name = "SIPCCMsg_Redirect_SearchPlatformConf";

    // This is text, unlike the numeric ipv4_field addresses of the login answer, so it has to be
    // converted before it can be used as one of those.
    std::string platformIP;  // dotted address of the login server
    std::string extraText1;

    SIPCCMsg_Redirect_SearchPlatformConf()
        : message(quorvex::Class_Redirect, quorvex::Type_Redirect_SearchPlatformConf)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("platformIP", platformIP));
        // An answer holding just the address is complete; extraText1 then stays as it was.
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
    }
};

struct SIPCCMsg_Redirect_GetService : quorvex::wire::message<SIPCCMsg_Redirect_GetService, SIPCCMsg_Redirect> {
    static constexpr const char* dump_name = "SIPCCMsg_Redirect_GetService";

    std::string domainName;
    std::string queryServiceList;
    std::string identifyingCode;
    std::string netPath;
    int32_t serviceType = 0;

    SIPCCMsg_Redirect_GetService() : message(quorvex::Class_Redirect, quorvex::Type_Redirect_GetService) {}

    // There is no f.more() check here, so all five members are visited every time and none of them
    // is optional.
    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("domainName", domainName));
        f(string_field("queryServiceList", queryServiceList));
        f(string_field("identifyingCode", identifyingCode));
        f(string_field("netPath", netPath));
        // Last on the wire, yet it carries line number 0 for the dump, while the four texts before
        // it carry no number.
        f(int32_field("serviceType", serviceType).at(0));
    }
};

struct SIPCCMsg_Redirect_GetServiceConf
    : quorvex::wire::message<SIPCCMsg_Redirect_GetServiceConf, SIPCCMsg_Redirect> {
    static constexpr const char* dump_name = "SIPCCMsg_Redirect_GetServiceConf";

    std::string serviceList;  // four items separated by ","
    std::string redisList;
    std::string netPath;

    SIPCCMsg_Redirect_GetServiceConf() : message(quorvex::Class_Redirect, quorvex::Type_Redirect_GetServiceConf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The three texts are visited without a check between them, so a list with nothing in it
        // still has to be present as an empty text.
        f(string_field("serviceList", serviceList));
        f(string_field("redisList", redisList));
        f(string_field("netPath", netPath));
    }
};

// The user login. The platform requires the password in the message; it is never dumped, and
// ReleaseBuffers (also run by the destructor) overwrites it before freeing it, so a sender calls
// ReleaseBuffers as soon as the message is encoded.
struct SIPCCMsg_Client_UserLogin : quorvex::wire::message<SIPCCMsg_Client_UserLogin, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_UserLogin";

    std::string userName;
    std::string password;  // the password's bytes, without NUL
    int32_t localIP = 0;
    uint16_t localPort = 0;
    int32_t userType = 1;
    int32_t loginType = 0;
    std::string corpInfo;
    std::string userOrigin;
    int32_t versionType = 4;
    uint8_t bMultiGroup = 0;
    std::string localtime;
    std::string extraText1;
    std::string token;

    SIPCCMsg_Client_UserLogin() : message(quorvex::Class_Client, quorvex::Type_Client_UserLogin) {}
    // Wipes directly instead of going through the virtual ReleaseBuffers. The strings are still
    // alive in the destructor's body, so a message dropped without a release, for example by an
    // early return or an exception, has its secrets overwritten too. Declaring the destructor also
    // leaves the struct without implicit move operations.
    ~SIPCCMsg_Client_UserLogin() override { wipe_secrets(); }

    void SetUserName(const std::string& text) { userName = text; }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // userName and password use the codecs for blocks that end early, while the later texts
        // such as corpInfo use string_field; the two kinds are not to be swapped, as the platform
        // expects each in its own place.
        f(text_in_block_ending_early_field("userName", userName));
        if (!f.more()) return;
        // secret() keeps the password out of the dump, and so it has no line number; the numbers
        // run from 0 at localIP to 8 at localtime.
        f(block_ending_early_field("password", password).secret());
        if (!f.more()) return;
        f(int32_field("localIP", localIP).at(0));
        f(port_field("localPort", localPort).at(1));
        if (!f.more()) return;
        f(int32_field("userType", userType).at(2));
        if (!f.more()) return;
        f(int32_field("loginType", loginType).at(3));
        if (!f.more()) return;
        // corpInfo and userOrigin share one check, so they are present or absent together. If a
        // fresh message is read from data that ends after loginType, both stay empty, versionType
        // stays 4 and bMultiGroup stays 0.
        f(string_field("corpInfo", corpInfo).at(4));
        f(string_field("userOrigin", userOrigin).at(5));
        if (!f.more()) return;
        f(int32_field("versionType", versionType).at(6));
        if (!f.more()) return;
        f(byte_field("bMultiGroup", bMultiGroup).at(7));
        if (!f.more()) return;
        f(string_field("localtime", localtime).at(8));
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
        if (!f.more()) return;
        // The visit is strictly in order, so a token can be carried only when every member before
        // it is present as well, the hidden extraText1 included.
        f(string_field("token", token).secret());
    }

    // Overwrites the password and the token, frees both blocks and resets loginType.
    void ReleaseBuffers() override
    {
        // This has to come before the base class's release: the wipe works on the buffers the
        // strings hold now, and once a buffer is freed its bytes can no longer be reached. The
        // destructor runs the wipe again, which does no harm on emptied strings.
        wipe_secrets();
        message::ReleaseBuffers();
        // Reset here because an integer has no buffer to release; this override itself changes no
        // other number, so userType and versionType are not put back by it.
        loginType = 0;
    }

private:
    // Each text is grown to its capacity, which needs no new allocation, then zeroed as a whole
    // and emptied. A 20-character password in a buffer with a capacity of 30 thus has all 30 bytes
    // overwritten, including remains of a longer earlier value. explicit_bzero is used because the
    // compiler may drop a plain memset whose result is not read again.
    void wipe_secrets();
};

// The login server's acceptance: the agent's platform profile.
struct SIPCCMsg_Login_UserLoginSucc : quorvex::wire::message<SIPCCMsg_Login_UserLoginSucc, SIPCCMsg_Login> {
    static constexpr const char* dump_name = "SIPCCMsg_Login_UserLoginSucc";
    static constexpr bool dump_newline_at_end = true;

    std::string departmentInfo;  // departments as one text, items separated by "|"
    // The addresses start at 0, so a 0 can mean either that the server sent 0 or that the answer
    // ended before the member was reached.
    uint32_t guideServerIP = 0;
    uint32_t acdServerIP = 0;
    uint32_t relayServerIP = 0;
    uint32_t markServerIP = 0;
    uint8_t recModel = 0;
    uint8_t checkCallerIDFL = 0;
    uint8_t extraFlag1 = 0;
    uint8_t extraFlag2 = 0;
    uint32_t natServer2IP = 0;
    uint32_t uStateServerIP = 0;
    uint32_t transmitServerIP = 0;
    uint32_t routeServerIP = 0;
    uint32_t gwMgrServerIP = 0;
    uint32_t textChatServerIP = 0;
    uint32_t dlyStrategyServerIP = 0;
    std::string callerNoForSend;
    uint32_t tollQueryServerIP = 0;
    uint32_t phoneBookServerIP = 0;
    std::string agentID;
    std::string agentPhoneNo;
    uint32_t dataCenterServerIP = 0;
    uint32_t dataRouteServerIP = 0;
    std::string managerID;
    std::string spNumber;
    std::string shortName;
    // Starts at -1, as the two remind times below do, so that an answer which ended earlier can be
    // told from one that sent 0.
    int32_t autoFinishProcess = -1;
    uint8_t bIsSuper = 0;
    std::string nickName;
    std::string outdialPrefixNo;
    // This flag and bHasSMS start at 1, unlike the other one-byte members, which start at 0. An
    // answer that ends before them therefore leaves both switched on.
    uint8_t bAutoTransfer = 1;
    uint8_t bHasSMS = 1;
    uint32_t transSererIp = 0;
    uint16_t transServerPort = 0;
    uint8_t bPermitPlayAgentID = 0;
    uint8_t bIsMasterSuper = 0;
    std::string agentName_Return;
    int32_t remindTalkTime = -1;
    // An answer that ends before this member leaves the role at 2 and, further on, managerFlag at
    // 1; neither falls back to 0.
    int32_t user_role = 2;
    int32_t agentType = 0;
    int32_t remindProcessTime = -1;
    int32_t managerFlag = 1;
    int32_t isOutDial = 0;
    std::string managerPassKey;  // a secret: never dumped
    int32_t iNeedDisposal = 0;
    int32_t funcConfigure = 0;
    std::string extNo;
    uint8_t bClientNeedUpdate = 0;
    uint8_t bOutDialOpenURL = 0;
    int32_t iSms_Type = 0;
    uint32_t mainproxyip = 0;
    uint16_t mainproxyport = 0;
    uint32_t audioproxyip = 0;
    uint16_t audioproxyport = 0;
    uint8_t bSelectSkillGroup = 0;
    int32_t iLoginSuccMode = 0;
    uint8_t bCallInOpenURL = 0;
    uint8_t isPhoneNoEditBoxDisabled = 0;
    uint8_t internationalCallUnallowed = 0;
    uint8_t bHidePhone = 0;
    std::string departmentID;
    uint32_t samplerServerIP = 0;
    int32_t iReDailUseBackupTG = 0;
    uint32_t RegisterServerA_Ip = 0;
    uint16_t RegisterServerA_Port = 0;
    uint32_t RegisterServerB_Ip = 0;
    uint16_t RegisterServerB_Port = 0;
    std::string ACDServerID;
    int32_t MuiltACDServerID = 0;
    int32_t calloutByIAD = 0;
    std::string SkillGroupID;
    std::string handleId;
    int16_t extraValue1 = 0;
    int32_t extraValue2 = 0;
    int32_t extraValue3 = 0;
    std::string extraText1;

    SIPCCMsg_Login_UserLoginSucc() : message(quorvex::Class_Login, quorvex::Type_Login_UserLoginSucc) {}

    // Returns a copy of departmentInfo, empty when the answer carried an empty text, so the caller
    // cannot change the message through it.
    std::string get_optional_text() const { return departmentInfo; }

    // Every dumped field carries its line number, as the dump's order differs from the wire's.
    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // First on the wire but last in the dump. The line numbers 1 to 69 are each used once in
        // this function, so a further dumped member would take 70, wherever it stands on the wire.
        f(text_in_block_field("departmentInfo", departmentInfo).at(69));
        f(ipv4_field("guideServerIP", guideServerIP).at(2));
        f(ipv4_field("acdServerIP", acdServerIP).at(3));
        f(ipv4_field("relayServerIP", relayServerIP).at(4));
        f(ipv4_field("markServerIP", markServerIP).at(5));
        f(byte_field("recModel", recModel).at(67));
        f(byte_field("checkCallerIDFL", checkCallerIDFL).at(68));
        f(byte_field("extraFlag1", extraFlag1).hide());
        f(byte_field("extraFlag2", extraFlag2).hide());
        f(ipv4_field("natServer2IP", natServer2IP).at(6));
        f(ipv4_field("uStateServerIP", uStateServerIP).at(1));
        f(ipv4_field("transmitServerIP", transmitServerIP).at(7));
        f(ipv4_field("routeServerIP", routeServerIP).at(8));
        f(ipv4_field("gwMgrServerIP", gwMgrServerIP).at(9));
        f(ipv4_field("textChatServerIP", textChatServerIP).at(10));
        // The first point where the answer may end. The fifteen members above are visited without
        // a check, so even the shortest answer has to carry them all.
        if (!f.more()) return;
        f(ipv4_field("dlyStrategyServerIP", dlyStrategyServerIP).at(11));
        if (!f.more()) return;
        f(string_field("callerNoForSend", callerNoForSend).at(12));
        if (!f.more()) return;
        f(ipv4_field("tollQueryServerIP", tollQueryServerIP).at(13));
        if (!f.more()) return;
        f(ipv4_field("phoneBookServerIP", phoneBookServerIP).at(14));
        if (!f.more()) return;
        f(string_field("agentID", agentID).at(16));
        if (!f.more()) return;
        f(string_field("agentPhoneNo", agentPhoneNo).at(17));
        if (!f.more()) return;
        f(ipv4_field("dataCenterServerIP", dataCenterServerIP).at(18));
        if (!f.more()) return;
        f(ipv4_field("dataRouteServerIP", dataRouteServerIP).at(15));
        if (!f.more()) return;
        // The three texts stand behind one check: an answer that carries managerID must carry
        // spNumber and shortName too, even if they are empty.
        f(string_field("managerID", managerID).at(19));
        f(string_field("spNumber", spNumber).at(20));
        f(string_field("shortName", shortName).at(21));
        if (!f.more()) return;
        f(int32_field("autoFinishProcess", autoFinishProcess).at(22));
        if (!f.more()) return;
        f(byte_field("bIsSuper", bIsSuper).at(23));
        if (!f.more()) return;
        f(string_field("nickName", nickName).at(24));
        if (!f.more()) return;
        f(string_field("outdialPrefixNo", outdialPrefixNo).at(25));
        if (!f.more()) return;
        f(byte_field("bAutoTransfer", bAutoTransfer).at(26));
        if (!f.more()) return;
        f(byte_field("bHasSMS", bHasSMS).at(27));
        if (!f.more()) return;
        // The address and the port have separate checks, so an answer may end between them and
        // leave an address with port 0.
        f(ipv4_field("transSererIp", transSererIp).at(28));
        if (!f.more()) return;
        f(port_field("transServerPort", transServerPort).at(29));
        if (!f.more()) return;
        f(byte_field("bPermitPlayAgentID", bPermitPlayAgentID).at(30));
        if (!f.more()) return;
        f(byte_field("bIsMasterSuper", bIsMasterSuper).at(31));
        if (!f.more()) return;
        f(string_field("agentName_Return", agentName_Return).at(32));
        if (!f.more()) return;
        f(int32_field("remindTalkTime", remindTalkTime).at(33));
        if (!f.more()) return;
        f(int32_field("user_role", user_role).at(35));
        if (!f.more()) return;
        f(int32_field("agentType", agentType).at(36));
        if (!f.more()) return;
        f(int32_field("remindProcessTime", remindProcessTime).at(34));
        if (!f.more()) return;
        f(int32_field("managerFlag", managerFlag).at(37));
        if (!f.more()) return;
        f(int32_field("isOutDial", isOutDial).at(38));
        if (!f.more()) return;
        // Takes its place on the wire but no line of the dump, which is why the numbers go on from
        // 38 to 39 around it.
        f(string_field("managerPassKey", managerPassKey).secret());
        if (!f.more()) return;
        f(int32_field("iNeedDisposal", iNeedDisposal).at(39));
        if (!f.more()) return;
        f(int32_field("funcConfigure", funcConfigure).at(40));
        if (!f.more()) return;
        f(string_field("extNo", extNo).at(41));
        if (!f.more()) return;
        // This flag and bOutDialOpenURL travel as a pair behind one check, unlike most of the
        // flags here, which have a check each.
        f(byte_field("bClientNeedUpdate", bClientNeedUpdate).at(42));
        f(byte_field("bOutDialOpenURL", bOutDialOpenURL).at(43));
        if (!f.more()) return;
        f(int32_field("iSms_Type", iSms_Type).at(44));
        if (!f.more()) return;
        // The two proxies form one group of four members: either both addresses and both ports are
        // present, or all four keep their 0.
        f(ipv4_field("mainproxyip", mainproxyip).at(45));
        f(port_field("mainproxyport", mainproxyport).at(46));
        f(ipv4_field("audioproxyip", audioproxyip).at(47));
        f(port_field("audioproxyport", audioproxyport).at(48));
        if (!f.more()) return;
        f(byte_field("bSelectSkillGroup", bSelectSkillGroup).at(49));
        if (!f.more()) return;
        f(int32_field("iLoginSuccMode", iLoginSuccMode).at(50));
        if (!f.more()) return;
        f(byte_field("bCallInOpenURL", bCallInOpenURL).at(51));
        if (!f.more()) return;
        f(byte_field("isPhoneNoEditBoxDisabled", isPhoneNoEditBoxDisabled).at(52));
        if (!f.more()) return;
        f(byte_field("internationalCallUnallowed", internationalCallUnallowed).at(53));
        if (!f.more()) return;
        f(byte_field("bHidePhone", bHidePhone).at(54));
        if (!f.more()) return;
        f(string_field("departmentID", departmentID).at(55));
        if (!f.more()) return;
        f(ipv4_field("samplerServerIP", samplerServerIP).at(56));
        if (!f.more()) return;
        f(int32_field("iReDailUseBackupTG", iReDailUseBackupTG).at(57));
        if (!f.more()) return;
        // Both register servers share one check as well, so a server B that is not in use must
        // still be present with its address and port.
        f(ipv4_field("RegisterServerA_Ip", RegisterServerA_Ip).at(58));
        f(port_field("RegisterServerA_Port", RegisterServerA_Port).at(59));
        f(ipv4_field("RegisterServerB_Ip", RegisterServerB_Ip).at(60));
        f(port_field("RegisterServerB_Port", RegisterServerB_Port).at(61));
        if (!f.more()) return;
        f(string_field("ACDServerID", ACDServerID).at(62));
        if (!f.more()) return;
        f(int32_field("MuiltACDServerID", MuiltACDServerID).at(63));
        if (!f.more()) return;
        f(int32_field("calloutByIAD", calloutByIAD).at(64));
        if (!f.more()) return;
        f(string_field("SkillGroupID", SkillGroupID).at(65));
        if (!f.more()) return;
        f(string_field("handleId", handleId).at(66));
        if (!f.more()) return;
        // This one is 16 bits wide, where the two extra values after it have 32. Visiting it with
        // int32_field would take two bytes too many and shift everything behind it.
        f(int16_field("extraValue1", extraValue1).hide());
        if (!f.more()) return;
        f(int32_field("extraValue2", extraValue2).hide());
        if (!f.more()) return;
        f(int32_field("extraValue3", extraValue3).hide());
        // No check separates this text from extraValue3, so the two come together at the end of
        // the longest answer.
        f(string_field("extraText1", extraText1).hide());
    }

    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        // fields() does not reset the members it fails to reach. Without this line, an agentID
        // from an earlier answer could remain in a reused object when the next answer ends before
        // that member.
        agentID.clear();
    }
};

struct SIPCCMsg_Login_UserLoginFailed : quorvex::wire::message<SIPCCMsg_Login_UserLoginFailed, SIPCCMsg_Login> {
    static constexpr const char* dump_name = "SIPCCMsg_Login_UserLoginFailed";

    std::string failedCause;  // free text from the login server
    std::string extraText1;

    SIPCCMsg_Login_UserLoginFailed() : message(quorvex::Class_Login, quorvex::Type_Login_UserLoginFailed) {}

    // Hands out a copy of the server's text unchanged; it is empty when the server gave no cause.
    std::string get_reason_text() const { return failedCause; }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("failedCause", failedCause));
        // extraText1 is optional, so an answer that holds only the cause is complete.
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
    }
};

struct SIPCCMsg_Client_NotifyAgentLogin
    : quorvex::wire::message<SIPCCMsg_Client_NotifyAgentLogin, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_NotifyAgentLogin";
    static constexpr bool dump_newline_at_end = true;

    std::string agentName;
    std::string departmentName;
    std::string corpName;
    std::string managerID;

    SIPCCMsg_Client_NotifyAgentLogin() : message(quorvex::Class_Client, quorvex::Type_Client_NotifyAgentLogin) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The wire order is agentName, departmentName, corpName, managerID, while the line numbers
        // put the dump in the order agentName, managerID, corpName, departmentName.
        f(string_field("agentName", agentName).at(0));
        // The label given here has neither padding nor a blank after the "=", so this line of the
        // dump does not align with labels padded to the column.
        f(string_field("departmentName", departmentName).at(3).label("departmentName="));
        f(string_field("corpName", corpName).at(2));
        f(string_field("managerID", managerID).at(1));
    }
};

// One 16-byte record of the login settings' list.
struct AgentLoginConfEntry {
    int32_t entryValue1 = 0;
    int32_t entryValue2 = 0;
    int32_t entryValue3 = 0;
    int16_t entryPort1 = 0;
    int16_t entryPort2 = 0;

    // Three 32-bit and two 16-bit members make 3 * 4 + 2 * 2 = 16 bytes. This is the size on the
    // wire, used as the smallest entry of the list, so it has to change together with fields().
    static constexpr size_t kSize = 16;

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("entryValue1", entryValue1));
        f(int32_field("entryValue2", entryValue2));
        f(int32_field("entryValue3", entryValue3));
        f(int16_field("entryPort1", entryPort1));
        f(int16_field("entryPort2", entryPort2));
    }
};

// The agent's recording, quality, proxy, route-select and chat settings.
struct SIPCCMsg_Login_NotifyAgentLoginConf
    : quorvex::wire::message<SIPCCMsg_Login_NotifyAgentLoginConf, SIPCCMsg_Login> {
    static constexpr const char* dump_name = "SIPCCMsg_Login_NotifyAgentLoginConf";
    static constexpr bool dump_newline_at_end = true;

    std::string departName;
    std::string popScript;
    std::string smsServer;
    uint8_t cIsAgentRecord = 0;
    std::string strAgentRecServerIP;
    std::string strRecServerSymbol;
    std::string transserverList;
    int32_t threshold_packetlossrate = 0;
    int32_t threshold_delay = 0;
    int32_t threshold_jitter = 0;
    int32_t agentRecServerPort = 0;
    std::string managerTransIP;
    int32_t managerTransPort = 0;
    uint32_t CaptureNetInfoDataCollectIP = 0;
    uint16_t CaptureNetInfoDataCollectPort = 0;
    int32_t needCollectNetInfo = 0;
    int32_t CanConference = 0;
    std::string primary_username;
    int32_t TGRouteType = 0;
    int32_t iHaveBlackList_Callout = 0;
    int32_t canredundancy = 0;
    uint8_t bProcedure_CallIn = 0;
    uint8_t bProcedure_CallOut = 0;
    uint32_t tcpProxyServerIP = 0;
    uint16_t tcpProxyServerPort = 0;
    std::string defaultTG_DialUnderHold;
    int32_t haveCallerNoQuestion = 0;
    // HaveHBtoACD and HaveHBtoHBServer start at 1, so settings that end before them leave both at
    // 1 and not at 0.
    int32_t HaveHBtoACD = 1;
    int32_t HaveHBtoHBServer = 1;
    std::string RegisterServerAdd;
    std::string generalConfiguration;
    uint32_t RouteSelectIp = 0;
    uint16_t RouteSelectPort = 0;
    std::vector<AgentLoginConfEntry> entries;
    int16_t extraValue1 = 0;
    int32_t extraValue2 = 0;
    std::string the2ndDomainName;
    // Settings that end before these three members leave audio calls allowed, text chat not
    // allowed and the dialog limit at 5.
    bool allowAudioCall = true;
    bool allowTXTCall = false;
    uint8_t maxTXTDialogCount = 5;
    std::string extraText1;
    std::string xnum;
    MediaInfoList audioStreamDescription;

    SIPCCMsg_Login_NotifyAgentLoginConf() : message(quorvex::Class_Login, quorvex::Type_Login_NotifyAgentLoginConf) {}

    // Every dumped field carries its line number, as the dump's order differs from the wire's.
    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("departName", departName).at(1));
        f(string_field("popScript", popScript).at(2));
        f(string_field("smsServer", smsServer).at(3));
        // The shortest settings consist of the three texts above; from here on the message may end
        // at any of the checks.
        if (!f.more()) return;
        f(byte_field("cIsAgentRecord", cIsAgentRecord).at(4));
        f(string_field("strAgentRecServerIP", strAgentRecServerIP).at(5));
        f(string_field("strRecServerSymbol", strRecServerSymbol).at(6));
        if (!f.more()) return;
        // The server list and the three thresholds form one group, so a list cannot come without
        // its thresholds.
        f(string_field("transserverList", transserverList).at(7));
        f(int32_field("threshold_packetlossrate", threshold_packetlossrate).at(8));
        f(int32_field("threshold_delay", threshold_delay).at(9));
        f(int32_field("threshold_jitter", threshold_jitter).at(10));
        if (!f.more()) return;
        f(int32_field("agentRecServerPort", agentRecServerPort).at(11));
        f(string_field("managerTransIP", managerTransIP).at(12));
        f(int32_field("managerTransPort", managerTransPort).at(13));
        if (!f.more()) return;
        // Four members share this check although only the first two are an address and its port;
        // CanConference is present only when the collector's members are.
        f(ipv4_field("CaptureNetInfoDataCollectIP", CaptureNetInfoDataCollectIP).at(14));
        f(port_field("CaptureNetInfoDataCollectPort", CaptureNetInfoDataCollectPort).at(15));
        f(int32_field("needCollectNetInfo", needCollectNetInfo).at(16));
        f(int32_field("CanConference", CanConference).at(17));
        if (!f.more()) return;
        f(string_field("primary_username", primary_username).at(18));
        if (!f.more()) return;
        f(int32_field("TGRouteType", TGRouteType).at(19));
        if (!f.more()) return;
        f(int32_field("iHaveBlackList_Callout", iHaveBlackList_Callout).at(20));
        if (!f.more()) return;
        f(int32_field("canredundancy", canredundancy).at(21));
        if (!f.more()) return;
        f(byte_field("bProcedure_CallIn", bProcedure_CallIn).at(22));
        f(byte_field("bProcedure_CallOut", bProcedure_CallOut).at(23));
        if (!f.more()) return;
        // The proxy's address and port, a text and a number share one check, so all four are
        // present or none is.
        f(ipv4_field("tcpProxyServerIP", tcpProxyServerIP).at(24));
        f(port_field("tcpProxyServerPort", tcpProxyServerPort).at(25));
        f(string_field("defaultTG_DialUnderHold", defaultTG_DialUnderHold).at(26));
        f(int32_field("haveCallerNoQuestion", haveCallerNoQuestion).at(27));
        if (!f.more()) return;
        f(int32_field("HaveHBtoACD", HaveHBtoACD).at(28));
        f(int32_field("HaveHBtoHBServer", HaveHBtoHBServer).at(29));
        f(string_field("RegisterServerAdd", RegisterServerAdd).at(30));
        if (!f.more()) return;
        f(string_field("generalConfiguration", generalConfiguration).at(31));
        if (!f.more()) return;
        f(ipv4_field("RouteSelectIp", RouteSelectIp).at(32));
        f(port_field("RouteSelectPort", RouteSelectPort).at(33));
        // The list stands in the same group as RouteSelectIp and RouteSelectPort, so settings that
        // name a route server must also carry the list, if only an empty one. With 16 bytes as the
        // smallest entry, 40 remaining bytes have room for two records at most. The count here is
        // int32_le, not the int32_net used by the heart beat's list.
        f(list<int32_le, AgentLoginConfEntry>("entries", entries).min_entry(AgentLoginConfEntry::kSize));
        if (!f.more()) return;
        f(int16_field("extraValue1", extraValue1).hide());
        if (!f.more()) return;
        f(int32_field("extraValue2", extraValue2).hide());
        if (!f.more()) return;
        f(string_field("the2ndDomainName", the2ndDomainName).at(37));
        if (!f.more()) return;
        f(bool_field("allowAudioCall", allowAudioCall).at(34));
        f(bool_field("allowTXTCall", allowTXTCall).at(35));
        f(byte_field("maxTXTDialogCount", maxTXTDialogCount).at(36));
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
        if (!f.more()) return;
        f(string_field("xnum", xnum).at(39).label(kXnumLabel));
        if (!f.more()) return;
        f(media_info_field("audioStreamDescription", audioStreamDescription).at(38));
    }

private:
    // Padded to the dump's column like the other labels, but with no blank after "=".
    static constexpr const char* kXnumLabel = "xnum                          =";
};

struct SIPCCMsg_Client_NotifyAgentLogin2
    : quorvex::wire::message<SIPCCMsg_Client_NotifyAgentLogin2, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_NotifyAgentLogin2";
    // The message as a whole is kept out of the dump, so its extraText1 needs no hide() here,
    // unlike the extra texts of the dumped messages.
    static constexpr bool dumped = false;

    std::string extraText1;
    std::string managerID;
    std::string agentName;
    std::string requestJson;  // a JSON object naming the settings asked for

    SIPCCMsg_Client_NotifyAgentLogin2() : message(quorvex::Class_Client, quorvex::Type_Client_NotifyAgentLogin2) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // All four texts are visited without a check, so an unused extraText1 still has to be sent
        // as an empty text to keep managerID in second place.
        f(string_field("extraText1", extraText1));
        f(string_field("managerID", managerID));
        f(string_field("agentName", agentName));
        f(string_field("requestJson", requestJson));
    }
};

// One page of the trunk and out-dial settings, as JSON.
struct SIPCCMsg_Login_NotifyAgentLogin2Conf
    : quorvex::wire::message<SIPCCMsg_Login_NotifyAgentLogin2Conf, SIPCCMsg_Login> {
    static constexpr const char* dump_name = "SIPCCMsg_Login_NotifyAgentLogin2Conf";
    static constexpr bool dump_newline_at_end = true;

    std::string extraText1;
    std::string extraText2;
    std::string serviceList;
    int32_t extraValue1 = 0;
    uint8_t extraFlag1 = 0;

    SIPCCMsg_Login_NotifyAgentLogin2Conf()
        : message(quorvex::Class_Login, quorvex::Type_Login_NotifyAgentLogin2Conf)
    {
    }

    // Parses serviceList into out; false (and out untouched) when it is not JSON.
    bool parse_service_list(Json::Value& out) const;

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // With the extra members hidden, serviceList is the one member of this message that the
        // dump shows.
        f(string_field("extraText1", extraText1).hide());
        f(string_field("extraText2", extraText2).hide());
        // Carried as plain text: the visit does not look at the JSON, so malformed content is
        // noticed only when parse_service_list is called and returns false.
        f(string_field("serviceList", serviceList));
        if (!f.more()) return;
        // The number and the flag come together or not at all; on a fresh object both stay 0 when
        // the page ends after serviceList.
        f(int32_field("extraValue1", extraValue1).hide());
        f(byte_field("extraFlag1", extraFlag1).hide());
    }
};

struct SIPCCMsg_Client_QueryIncrementFunc
    : quorvex::wire::message<SIPCCMsg_Client_QueryIncrementFunc, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_QueryIncrementFunc";

    std::string agentName;
    std::string departName;
    std::string corpName;

    SIPCCMsg_Client_QueryIncrementFunc() : message(quorvex::Class_Client, quorvex::Type_Client_QueryIncrementFunc) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // None of the three names is optional, as no check stands between them.
        f(string_field("agentName", agentName));
        f(string_field("departName", departName));
        f(string_field("corpName", corpName));
    }
};

struct SIPCCMsg_Login_QueryIncrementFuncConf
    : quorvex::wire::message<SIPCCMsg_Login_QueryIncrementFuncConf, SIPCCMsg_Login> {
    static constexpr const char* dump_name = "SIPCCMsg_Login_QueryIncrementFuncConf";

    // -1 marks an id that has not been filled in, here and in the two default type ids, so that 0
    // stays usable as a value from the server.
    int32_t funcID = -1;
    std::string funcName;
    int32_t defaultLangTypeID = -1;
    int32_t defaultOperTypeID = -1;
    std::string ivrLangType;
    std::string operationType;

    SIPCCMsg_Login_QueryIncrementFuncConf()
        : message(quorvex::Class_Login, quorvex::Type_Login_QueryIncrementFuncConf)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The six members have no checks between them, so an answer always carries the whole
        // record, with empty texts where there is nothing to say.
        f(int32_field("funcID", funcID));
        f(string_field("funcName", funcName));
        f(int32_field("defaultLangTypeID", defaultLangTypeID));
        f(int32_field("defaultOperTypeID", defaultOperTypeID));
        f(string_field("ivrLangType", ivrLangType));
        f(string_field("operationType", operationType));
    }
};

struct SIPCCMsg_Client_GetParkReasons : quorvex::wire::message<SIPCCMsg_Client_GetParkReasons, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_GetParkReasons";
    static constexpr bool dump_newline_at_end = true;

    std::string managerid;
    std::string invokeID;

    SIPCCMsg_Client_GetParkReasons() : message(quorvex::Class_Client, quorvex::Type_Client_GetParkReasons) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("managerid", managerid));
        // A request may end after managerid; invokeID then keeps its earlier value, which is empty
        // on a fresh object.
        if (!f.more()) return;
        f(string_field("invokeID", invokeID));
    }
};

struct SIPCCMsg_Login_GetParkReasonsConf
    : quorvex::wire::message<SIPCCMsg_Login_GetParkReasonsConf, SIPCCMsg_Login> {
    static constexpr const char* dump_name = "SIPCCMsg_Login_GetParkReasonsConf";
    static constexpr bool dump_newline_at_end = true;

    // For example, "1,Lunch|2,Meeting" holds two reasons, numbered 1 and 2. The message keeps the
    // text whole, so splitting it is left to the reader.
    std::string parkReasons;  // items separated by "|", each a number, "," and the reason

    SIPCCMsg_Login_GetParkReasonsConf() : message(quorvex::Class_Login, quorvex::Type_Login_GetParkReasonsConf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The single member is visited without a check, so an answer without reasons still carries
        // an empty text.
        f(string_field("parkReasons", parkReasons));
    }
};
