/*
 * Keeps chat records in a map by call id and works out from a millisecond tick which of them have
 * been silent too long. Add and Touch stamp a record with the clock; CollectTimedOut compares that
 * stamp with the two limits from SetTimeouts, hands out copies and drops the expired records.
 * Nothing here runs by itself, so silence is noticed only when CollectTimedOut is called. One
 * mutex guards the map.
 */
#include "desktop/foundation/SessionTable.h"

#include "platform/tick_count.h"

namespace tambra {

SessionTable::SessionTable() : SessionTable([] { return static_cast<uint32_t>(platform::tick_count()); }) {}

SessionTable::SessionTable(Clock clock) : clock_(std::move(clock)) {}

void SessionTable::Add(WebChatSession session)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    session.lastActivity = clock_();
    session.warned = false;
    session.expired = false;
    // A second Add with the same call id replaces the whole record. Reading callId for the key is
    // sound here: std::move is only a cast, and the record is emptied by the assignment, after the
    // lookup.
    sessions_[session.callId] = std::move(session);
}

void SessionTable::SetTimeouts(int expirySeconds, int warnBeforeSeconds)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Unsigned arithmetic: a warning limit below zero wraps high and is never passed.
    expiryMs_ = static_cast<uint32_t>(expirySeconds) * 1000u;
    // For example, SetTimeouts(180, 120) gives an expiry of 180000 and a warning limit of 60000,
    // the same as the defaults.
    warningMs_ = (static_cast<uint32_t>(expirySeconds) - static_cast<uint32_t>(warnBeforeSeconds)) * 1000u;
}

void SessionTable::Remove(const std::string& callId, bool all)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (all) sessions_.clear();
    else sessions_.erase(callId);
}

std::vector<WebChatSession>& SessionTable::CollectTimedOut(std::vector<WebChatSession>& out)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    out.clear();
    const uint32_t now = clock_();
    for (auto& [id, session] : sessions_) {
        // For example, a stamp of 4294967000 and a tick of 704 after the wrap give 1000 ms.
        const uint32_t idle = now - session.lastActivity;  // wraps harmlessly with the tick
        // Expiry is tested first, so a record past both limits is handed out once, as expired,
        // without a warning. Both limits are strict: at exactly 180000 ms a record with the
        // default expiry still stays.
        if (idle > expiryMs_) {
            session.expired = true;
        } else if (idle > warningMs_ && !session.warned) {
            session.warned = true;
        } else {
            continue;
        }
        session.handled = false;
        out.push_back(session);
    }
    // Erasing waits until the walk over the map is done, because removing the current element
    // would invalidate the loop's iterator.
    for (const WebChatSession& copy : out) {
        if (copy.expired) sessions_.erase(copy.callId);
    }
    return out;
}

void SessionTable::Touch(const std::string& callId)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sessions_.find(callId);
    if (found == sessions_.end()) return;
    found->second.lastActivity = clock_();
    // The next quiet spell can then bring a warning of its own.
    found->second.warned = false;
}

void SessionTable::CopyAll(std::vector<WebChatSession>& out)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : sessions_) out.push_back(entry.second);
}

}  // namespace tambra
