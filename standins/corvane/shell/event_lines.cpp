/*
 * Decides what line, if any, the shell prints for a message. Answers are described and returned at
 * once, while events pass through state kept under a mutex: whether a dial is open, and the last
 * line of events that repeat themselves. Some events get a wording of their own; the rest fall
 * back to the general description with plain colons.
 */
#include "standins/corvane/shell/event_lines.h"

#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/state_names.h"
#include "standins/corvane/link_text.h"
#include "standins/corvane/readable_text.h"
#include "standins/corvane/shell/event_words.h"

#include <iterator>

namespace corvane {
namespace {

// Events that repeat their value: printed only when it changed.
constexpr int32_t kShownOnChange[] = {quorvex::eventidOnQueueSize, quorvex::eventidOnAudioLostRate};

// The service's texts use the full-width colon of their language.
constexpr const char* kWideColon = "\xEF\xBC\x9A";

// Built in the same form as the start of a described event, so worded and described lines look
// alike.
std::string head(const link_message& m)
{
    return "event " + std::to_string(m.id) + " " + quorvex::msg_name(m.msg_class, m.id) + ": ";
}

std::string with_plain_colons(std::string line)
{
    const std::string wide = kWideColon;
    // The search resumes at the replaced spot; the replacement holds no wide colon, so the loop
    // moves on and ends.
    for (size_t at = line.find(wide); at != std::string::npos; at = line.find(wide, at)) line.replace(at, wide.size(), ": ");
    return line;
}

bool shown_on_change(int32_t id)
{
    for (int32_t e : kShownOnChange) {
        if (e == id) return true;
    }
    return false;
}

// Event 18 and 25 in words; empty for the others, or when their arguments are missing.
std::string in_words(const link_message& m)
{
    // The reads are chained with && because the text follows the int16 and can only be read after
    // it. A failed read falls through to the empty result, and line_for then uses the general
    // description.
    quorvex::link_frame_reader r(m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
    int16_t kind = 0;
    std::string text;
    if (m.id == quorvex::eventidOnUserLoginInfo && r.ok() && r.get_int16(kind) && r.get_text(text)) {
        return head(m) + notice_words(kind, text);
    }
    if (m.id == quorvex::eventidOnReceiveInfo && r.ok() && r.get_text(text)) return head(m) + receive_info_words(text);
    if (m.id == quorvex::eventidOnPreOutDialEnd && r.ok() && r.get_text(text)) {
        return head(m) + "the dial's set-up has ended" + (text.empty() ? "" : ": " + readable_text(text));
    }
    return "";
}

}  // namespace

std::string event_lines::line_for(const link_message& m)
{
    if (m.msg_class != quorvex::Class_FuncEvent) return with_plain_colons(describe_readable(m));
    const std::lock_guard<std::mutex> lock(mutex_);
    if (m.id == quorvex::eventidOnPreOutDialEnd) {
        if (!dialing_) return "";
        // One dial allows one line: a second end event without a new dial_sent is dropped.
        dialing_ = false;
    }
    std::string line = in_words(m);
    if (line.empty()) line = with_plain_colons(describe_readable(m));
    if (shown_on_change(m.id)) {
        // An id not seen before starts with an empty string here. A line always carries its head,
        // so the first one differs and is printed.
        std::string& last = last_[m.id];
        if (last == line) return "";
        last = line;
    }
    return line;
}

// Has to be called before the dial's end event arrives, as line_for drops that event while
// dialing_ is false.
void event_lines::dial_sent()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    dialing_ = true;
}

}  // namespace corvane
