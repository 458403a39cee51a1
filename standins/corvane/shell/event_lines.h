#pragma once
// What the shell prints for each answer and event: one readable line, or nothing when the event
// tells nothing new (a queue size or loss rate that has not changed, the end of a dial that the
// shell never started).

#include "standins/corvane/control.h"

#include <map>
#include <mutex>
#include <string>

namespace corvane {

class event_lines {
public:
    // The line for a message; empty when it is not to be printed. Called from the link's thread.
    std::string line_for(const link_message& m);
    // A dial command went out: the next event 17 ends it.
    void dial_sent();

private:
    std::mutex mutex_;
    std::map<int32_t, std::string> last_;  // event id -> its last line, for events shown only on a change
    bool dialing_ = false;
};

}  // namespace corvane
