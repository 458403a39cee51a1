#pragma once
// The open text talks (web chats and other text media that the ACD delivers like calls), by call id.
// Only the loop thread touches the table. A talk whose end never arrived (a lost release) ages out,
// so the table cannot grow for the life of the process.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvex {

struct chat_talk {
    std::string agent;
    std::string start_time;  // local, year-month-day hours:minutes:seconds
    std::string caller;
    std::string caller_account;  // caller up to its first at sign; empty without one
    int32_t media_type = 0;
    int32_t caller_type = 0;
    uint32_t opened_ms = 0;  // tick when opened; for ageing only
};

class chat_talks {
public:
    static constexpr uint32_t kMaxAgeMs = 12u * 60 * 60 * 1000;  // a working shift
    static constexpr size_t kMaxTalks = 1000;

    // Stores the talk under the call id, replacing one with the same id. Talks older than kMaxAgeMs,
    // and the oldest beyond kMaxTalks, leave first; each one that leaves is handed to aged_out.
    void open(const std::string& call_id, chat_talk talk, uint32_t now_ms,
              const std::function<void(const std::string&, const chat_talk&)>& aged_out);
    const chat_talk* find(const std::string& call_id) const;
    void erase(const std::string& call_id) { talks_.erase(call_id); }
    // Every talk in call-id order; the table is empty afterwards.
    std::vector<std::pair<std::string, chat_talk>> take_all();
    size_t size() const { return talks_.size(); }

private:
    std::map<std::string, chat_talk> talks_;
};

// The part of a caller name before its first at sign; empty when there is none.
std::string caller_account_of(const std::string& caller);

}  // namespace quorvex
