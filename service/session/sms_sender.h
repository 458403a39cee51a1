#pragma once
// The template SMS sender: asks the platform's SMS web interface to send a template text to a
// call's customer when the agent hangs up. The agent owns one for its whole life; the login gives
// it the interface address and the company's credentials; the call actions keep the current call's
// SMS context in it. Every send runs on a thread of its own and reports only to the log.

#include <cstdint>
#include <string>

namespace quorvex {

class CSendSMSForTemplate {
public:
    static constexpr const char* kPath = "/external/smsinterface/send";
    static constexpr size_t kMaxRequest = 2048;   // a longer request is refused, never cut
    static constexpr int32_t kTimeoutMs = 5000;   // name look-up, connect, send and receive, each
    static constexpr size_t kMaxReply = 4096;

    // The hang-up SMS context of the active and the held call.
    std::string sms_callee_id;
    std::string sms_direction;  // "1" incoming, "2" outgoing
    std::string held_sms_callee_id;
    std::string held_sms_direction;
    std::string sms_invoke_id;

    // Changes nothing when any text is empty, or when the address names no usable host or port.
    void SetParam(const std::string& url, const std::string& account, const std::string& departid,
                  const std::string& managerid, const std::string& passkey);
    // 0 started; 1 not set up, or no phones or invoke id; 2 phones with '@' or '#' or shorter than 11
    // characters; 3 the last 11 characters are not all digits.
    int SendSMS(const std::string& phones, const std::string& invokeid, const std::string& direction,
                const std::string& callertype, const std::string& content, const std::string& type);
    // 40 upper-case hexadecimal digits: SHA-1 of the manager id, the pass key and the time.
    std::string GetSign(int64_t seconds) const;
    static bool is_all_digits(const std::string& text);

    // The request line and headers of one send at the given time; empty when over kMaxRequest.
    std::string make_request(const std::string& phone, const std::string& invokeid, const std::string& direction,
                             const std::string& callertype, const std::string& content, const std::string& type,
                             int64_t seconds) const;

    const std::string& host() const { return sms_host; }
    const std::string& port() const { return sms_port; }

private:
    std::string account;
    std::string departid;
    std::string managerid;
    std::string passkey;  // used only for the signature, never logged
    std::string sms_host;
    std::string sms_port;
};

}  // namespace quorvex
