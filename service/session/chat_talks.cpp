/*
 * Bounds a map of talks by age and by count: open() makes room before it inserts, and passes each
 * talk it pushes out to the callback.
 */
#include "service/session/chat_talks.h"

#include <algorithm>

namespace quorvex {

void chat_talks::open(const std::string& call_id, chat_talk talk, uint32_t now_ms,
                      const std::function<void(const std::string&, const chat_talk&)>& aged_out)
{
    // Goes first and without aged_out, so reopening an id neither reports the old talk nor costs
    // another one its place.
    talks_.erase(call_id);
    for (auto it = talks_.begin(); it != talks_.end();) {
        // Unsigned subtraction survives a wrap of the tick: opened at 4294967000, now 704, gives
        // an age of 1000 ms.
        if (now_ms - it->second.opened_ms > kMaxAgeMs) {
            // Copied because erase destroys the entry that the callback still needs.
            const auto gone = *it;
            it = talks_.erase(it);
            aged_out(gone.first, gone.second);
        } else {
            ++it;
        }
    }
    // Stops at 999 entries, so the insert below ends at 1000 at most.
    while (talks_.size() >= kMaxTalks) {
        const auto oldest = std::min_element(talks_.begin(), talks_.end(), [now_ms](const auto& a, const auto& b) {
            // The greater age counts as smaller, so min_element yields the oldest talk even across
            // a tick wrap.
            return now_ms - a.second.opened_ms > now_ms - b.second.opened_ms;
        });
        const auto gone = *oldest;
        talks_.erase(oldest);
        aged_out(gone.first, gone.second);
    }
    talk.opened_ms = now_ms;
    talks_[call_id] = std::move(talk);
}

const chat_talk* chat_talks::find(const std::string& call_id) const
{
    const auto found = talks_.find(call_id);
    return found == talks_.end() ? nullptr : &found->second;
}

std::vector<std::pair<std::string, chat_talk>> chat_talks::take_all()
{
    std::vector<std::pair<std::string, chat_talk>> all(talks_.begin(), talks_.end());
    talks_.clear();
    return all;
}

std::string caller_account_of(const std::string& caller)
{
    const size_t at = caller.find('@');
    return at == std::string::npos ? std::string() : caller.substr(0, at);
}

}  // namespace quorvex
