/*
 * Turns agent state numbers into names and derives the two login tokens by hashing the session's
 * fields with the password.
 */
#include "desktop/shell/session/AgentSession.h"

#include "desktop/foundation/Md5.h"

#include <QString>

#include <array>

namespace {

// The index is the state number, so 4 gives "Talking"; an entry left out would shift later names
// and leave a null at the end.
constexpr std::array<const char*, 18> kStateNames = {
    "NoLogin",     "Waiting",     "Ringing", "Parking", "Talking",       "OpTalking",
    "ForeProcess", "BackProcess", "Holding", "Held",    "Dialing",       "DialUnderHold",
    "TalkUnderHold", "ConnSucc_NoSend", "PreDial", "ConferencePreside", "ConferenceJoin", "IVRnWait"};

}  // namespace

const char* AgentStateName(int state)
{
    if (state < 0 || state >= static_cast<int>(kStateNames.size())) return "Unknown";
    return kStateNames[static_cast<size_t>(state)];
}

std::string Md5Upper(const std::string& text)
{
    char out[MD5::kOutputSize];
    MD5().HashToHex(text, out);
    return QString::fromLatin1(out).toUpper().toStdString();
}

void AgentSession::SetLoginTokens(const std::string& password)
{
    // Company and account must be set before this runs; the tokens differ in hashing the password
    // itself or its upper-case digest.
    const std::string head = "LogonCorpName" + m_strCompany + "AgentName" + m_strAccount + "Password";
    m_strLogonInfo = Md5Upper(head + password);
    m_strLogonInfoCoded = Md5Upper(head + Md5Upper(password));
}
