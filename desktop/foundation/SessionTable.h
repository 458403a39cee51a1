#pragma once
// The web-chat talks the desktop watches for silence: each record's quiet spell starts at its add
// and at every touch; a collection hands out the records to warn about and those that expired
// (which leave the table).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tambra {

struct WebChatSession {
    std::string callType;
    std::string caller;
    std::string callee;
    std::string callId;  // the table's key
    std::string callData;
    std::string callerType;
    std::string extra;
    uint32_t lastActivity = 0;  // millisecond tick of the last add or touch
    bool warned = false;        // handed out as a warning in this quiet spell
    bool expired = false;
    bool handled = false;       // cleared in every copy handed out; the caller's own mark
};

class SessionTable {
public:
    using Clock = std::function<uint32_t()>;
    static constexpr uint32_t kDefaultExpiryMs = 180000;
    static constexpr uint32_t kDefaultWarningMs = 60000;

    SessionTable();
    explicit SessionTable(Clock clock);  // tests move time themselves

    void Add(WebChatSession session);
    // The warning comes warnBeforeSeconds before the expiry.
    void SetTimeouts(int expirySeconds, int warnBeforeSeconds);
    void Remove(const std::string& callId, bool all);
    // Empties out, then hands out copies of the records newly warned about and of those expired (which
    // are removed), in ascending call id order.
    std::vector<WebChatSession>& CollectTimedOut(std::vector<WebChatSession>& out);
    void Touch(const std::string& callId);
    // Appends every record in ascending call id order.
    void CopyAll(std::vector<WebChatSession>& out);
    uint32_t GetExpiryMs() const { return expiryMs_; }
    // The table's millisecond tick now, the time base of lastActivity.
    uint32_t Now() const { return clock_(); }
    uint32_t GetWarningMs() const { return warningMs_; }

private:
    Clock clock_;
    std::map<std::string, WebChatSession> sessions_;
    std::mutex mutex_;
    std::atomic<uint32_t> expiryMs_{kDefaultExpiryMs};  // read by the getters without the lock
    std::atomic<uint32_t> warningMs_{kDefaultWarningMs};
};

}  // namespace tambra
