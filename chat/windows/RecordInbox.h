#pragma once
// The records a window's worker hands over, taken one at a time on the window's UI thread.

#include "chat/ChatRecords.h"

#include <deque>
#include <mutex>

namespace parlone {

class RecordInbox {
public:
    void Put(const ChatApiRecord& record)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(record);
    }
    // False when nothing is waiting.
    bool Take(ChatApiRecord& record)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (records_.empty())
            return false;
        record = std::move(records_.front());
        records_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::deque<ChatApiRecord> records_;
};

}  // namespace parlone
