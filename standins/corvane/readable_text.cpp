/*
 * Makes service text and state numbers fit for people to read. readable_text first swaps the
 * marked language keys for English and then escapes control characters, so the result holds no
 * line break. agent_state_text is a plain table lookup. Nothing here keeps state between calls.
 */
#include "standins/corvane/readable_text.h"

#include <cstdio>
#include <iterator>

namespace corvane {
namespace {

// The position is the state number, from 0 for NoLogin to 17 for IVRnWait, so a name may not be
// moved or left out without shifting those after it.
constexpr const char* kStateNames[] = {
    "NoLogin", "Waiting", "Ringing", "Parking", "Talking", "OpTalking", "ForeProcess", "BackProcess", "Holding",
    "Held", "Dialing", "DialUnderHold", "TalkUnderHold", "ConnSucc_NoSend", "PreDial", "ConferencePreside",
    "ConferenceJoin", "IVRnWait",
};

struct language_text {
    const char* key;
    const char* english;
};

// The keys the service sends, in English; some are pieces of a sentence, spaced to join their neighbours.
constexpr language_text kEnglish[] = {
    {"STRING_ACD_LOGIN_ERROR", "the ACD refused the login"},
    {"STRING_AGENT", "agent "},
    {"STRING_AGENTSTATERINGING", "ringing"},
    {"STRING_AGENT_COUNT_EMPTY", "no agent is free"},
    {"STRING_AGENT_NOLGIN", "the agent is not logged in"},
    {"STRING_AND", "the call with"},
    {"STRING_CALLEE", "callee"},
    {"STRING_CALLER", "caller"},
    {"STRING_CALLING", "calling"},
    {"STRING_CALL_FAIL", "the call failed"},
    {"STRING_CALL_FINISH", " has ended"},
    {"STRING_CALL_IN", " calls in "},
    {"STRING_CALL_PHONE", " on the telephone line "},
    {"STRING_CONNECT_SUCC", "connected"},
    {"STRING_DECICE_NOTFOUND", "no sound device found"},
    {"STRING_ENV_CHANGE", "the network environment changed"},
    {"STRING_GET_STATE_FAIL", "the ACD refused the state change"},
    {"STRING_HAS_LOGIN_SUC", "logged in"},
    {"STRING_HOLD_CALL", "call on hold"},
    {"STRING_INCOME", " calls in "},
    {"STRING_LOGIN_FAIL", "login failed"},
    {"STRING_LOGIN_SAME_PLACE", "this account logged in elsewhere"},
    {"STRING_LOGIN_SUCC", " logged in"},
    {"STRING_NO_CALL_RESOURCE", "no call resource is free"},
    {"STRING_OPEN_DEVICE_FAIL", "the sound device cannot be opened"},
    {"STRING_OVER_2OS", "no answer within 20 seconds"},
    {"STRING_PASSWORD_OK", "password accepted"},
    {"STRING_PHONE", "telephone "},
    {"STRING_SOUND_DEVICE_BACK", "the sound device is back"},
    {"STRING_SOUND_DEVICE_STOPPED", "the sound device stopped"},
    {"STRING_TRANS_SUCC", "transferred"},
    {"STRING_TRANSFER_SUCC", "transferred"},
    {"STRING_USER_BUSY", "the line is busy"},
    {"STRING_USER_NO_ANSWER", "no answer"},
    {"STRING_WAIT_ANSWER", "waiting for an answer"},
};

constexpr const char* kOpen = "<LC>";
constexpr const char* kClose = "</LC>";

// The whole key must match, case included. nullptr tells the caller to leave the marked key as it
// stands.
const char* english_of(const std::string& key)
{
    for (const language_text& t : kEnglish) {
        if (key == t.key) return t.english;
    }
    return nullptr;
}

// Copies the text from left to right, replacing each marked key on the way:
// <LC>STRING_AGENT</LC>7<LC>STRING_LOGIN_SUCC</LC> becomes "agent 7 logged in". The replaced text
// is not searched again.
std::string with_english(const std::string& text)
{
    const std::string open = kOpen;
    const std::string close = kClose;
    std::string out;
    size_t from = 0;
    for (;;) {
        const size_t start = text.find(open, from);
        // A missing opening mark is passed on as a missing end, so the one test below covers both
        // cases. An opening mark that is never closed stays in the text with all that follows it.
        const size_t end = start == std::string::npos ? start : text.find(close, start + open.size());
        if (end == std::string::npos) break;
        const char* english = english_of(text.substr(start + open.size(), end - start - open.size()));
        out += text.substr(from, start - from);
        // For an unknown key the copy includes both marks, so the reader can still see which key
        // it was.
        out += english != nullptr ? english : text.substr(start, end + close.size() - start);
        from = end + close.size();
    }
    return out + text.substr(from);
}

std::string escaped(const std::string& text)
{
    std::string out;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 letters, do not turn negative and
    // fall under the 0x20 test; they pass through unchanged.
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            // Doubled so that a backslash followed by n in the service's text can be told from an
            // escaped newline.
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f) {
            // Room for the backslash, the x, two hex digits and the closing zero: byte 1 becomes
            // \x01.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string agent_state_text(int32_t state)
{
    // The bound follows the table's size, and the negative test is needed because the number comes
    // from the service unchecked.
    if (state < 0 || state >= static_cast<int32_t>(std::size(kStateNames))) return "unknown";
    return kStateNames[state];
}

std::string readable_text(const std::string& text) { return escaped(with_english(text)); }

}  // namespace corvane
