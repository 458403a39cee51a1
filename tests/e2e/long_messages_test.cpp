#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "standins/corvane/control.h"
#include "standins/corvane/link_text.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace std::chrono_literals;

namespace {

// An event 17 whose text makes the whole datagram exactly size bytes.
quorvex::link_frame_writer event_of_size(size_t size)
{
    quorvex::link_frame_writer w(quorvex::Class_FuncEvent, quorvex::eventidOnPreOutDialEnd, "");
    std::string text(size - 9 - 1, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    w.put_text(text);
    return w;
}

}  // namespace

// The service's transport cuts messages of 800 bytes or more into pieces; the control joins them. A
// stand-in service sends them: the control takes events only from the service it started.
TEST(LinkPieces, LongEventsArriveWhole)
{
    std::vector<corvane::link_message> got;
    std::mutex m;
    corvane::control c([&](const corvane::link_message& msg) {
        const std::lock_guard<std::mutex> lock(m);
        got.push_back(msg);
    });
    ASSERT_TRUE(c.open());
    const size_t sizes[] = {799, 800, 1601, 3000};
    ASSERT_TRUE(c.start_service(CORVANE_EVENT_SENDER, {"ORVANTEL_TEST_EVENT_SIZES=799,800,1601,3000"}));
    size_t seen = 0;
    ASSERT_TRUE(c.wait_for_message([&](const corvane::link_message&) { return ++seen == 4; }, 5s));
    const std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const auto expected = event_of_size(sizes[i]);
        // Pieces may overtake each other only across messages; each arrives whole.
        bool found = false;
        for (const auto& g : got) {
            found = found || std::string(g.bytes.begin(), g.bytes.end()) ==
                                 std::string(expected.data(), static_cast<size_t>(expected.size()));
        }
        EXPECT_TRUE(found) << sizes[i];
    }
    EXPECT_EQ(corvane::describe(got[0]).substr(0, 34), "event 17 eventidOnPreOutDialEnd: \"");
}
