/*
 * Runs the real service program under a control and checks its replies to four queries sent
 * without a login. The control's callback turns each function return into text and stores it under
 * a mutex, while the test sends one query at a time and waits for its return. The replies are
 * therefore expected in the order of the table.
 */
#include "e2e/e2e_support.h"

#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "standins/corvane/link_text.h"

#include <gtest/gtest.h>

#include <mutex>

using corvane::control;
using e2e::sandbox;
using namespace std::chrono_literals;

namespace {

// Queries before login go through the real link and come back as the control reads them.
TEST(QueriesProcess, AnswersBeforeLogin)
{
    sandbox box("queries");
    // Declared ahead of the control, whose callback refers to both, so that they are destroyed
    // after it.
    std::mutex lock;
    std::vector<std::string> answers;
    control c([&](const corvane::link_message& m) {
        if (m.msg_class != quorvex::Class_FuncReturn) return;
        const std::lock_guard<std::mutex> guard(lock);
        answers.push_back(corvane::describe(m));
    });
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.start_service(QUORVEX_PROGRAM, box.env()));
    ASSERT_TRUE(c.wait_for_heart_beats(1, e2e::kProcessWait));
    ASSERT_TRUE(c.initialize());

    const struct {
        int32_t dispid;
        const char* name;
        const char* shown;
    } cases[] = {
        {quorvex::dispidGetIsCCNUser, "GetIsCCNUser", "answer 54 dispidGetIsCCNUser: 0"},
        {quorvex::dispidGetIsCallFromACD, "GetIsCallFromACD", "answer 75 dispidGetIsCallFromACD: 49"},
        {quorvex::dispidGetCallType, "GetCallType", "answer 42 dispidGetCallType: -1"},
        {quorvex::dispidGetRemindTime, "GetRemindTime", "answer 63 dispidGetRemindTime: \"-1#.#-1\""},
    };
    for (const auto& q : cases) {
        SCOPED_TRACE(q.name);
        ASSERT_TRUE(c.call(quorvex::link_frame_writer(quorvex::Class_FuncCall, q.dispid, q.name)));
        EXPECT_TRUE(c.wait_for_message(
            [&](const corvane::link_message& m) { return m.msg_class == quorvex::Class_FuncReturn && m.id == q.dispid; },
            e2e::kProcessWait));
    }
    const std::lock_guard<std::mutex> guard(lock);
    // The count must hold before the loop, which uses each answer's index on the table: a fifth
    // answer would read past its end.
    ASSERT_EQ(answers.size(), 4u);
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], cases[i].shown);
}

}  // namespace
