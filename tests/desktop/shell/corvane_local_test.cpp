// What the control front does with the methods the service has no handler for.

#include "corvane_fixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using shell_test::corvane_session;
using shell_test::run_until;

TEST(CCorvaneLocal, ServiceLessMethods)
{
    corvane_session s("ccorvane_local");
    ASSERT_TRUE(s.start());
    // Without a running service this getter gives 0, so -1 shows that the service itself has
    // answered.
    ASSERT_TRUE(run_until([&] { return s.corvane.GetCallType() == -1; }));

    struct row {
        const char* what;
        std::function<void()> call;
        // Matched as a substring, so part of the line is enough.
        const char* log_line;  // nullptr: nothing logged
    };
    const std::vector<row> rows = {
        {"3 refused", [&] { s.corvane.ActionReset(); }, "ActionReset is not served by the service; refused"},
        {"33 refused", [&] { s.corvane.ActionSendSMS("1|2", "hi"); }, "ActionSendSMS is not served by the service; refused"},
        {"62 refused", [&] { s.corvane.ActionSendStrMsg("7002", "hi"); }, "ActionSendStrMsg is not served by the service; refused"},
        {"74 no lists", [&] { EXPECT_EQ(s.corvane.GetTransferToIVRParamsInfo(), ""); }, "GetTransferToIVRParamsInfo is not served"},
        {"66 unknown kind", [&] { s.corvane.ActionAgentOutDial("123", -1); }, "ActionAgentOutDial with kind -1 refused"},
        {"76 nothing to do", [&] { s.corvane.ActionUpdateSettings(); }, nullptr},
        {"90 then 14", [&] {
             // The reason is held only for the next park: ActionPark uses the 9, and ParkReason is
             // back to -1 as soon as it returns.
             s.corvane.SetParkReason(9);
             EXPECT_EQ(s.corvane.ParkReason(), 9);
             s.corvane.ActionPark();
             EXPECT_EQ(s.corvane.ParkReason(), -1);
         }, "park with reason 9"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Emptied before each call, so a line left by an earlier row can neither satisfy this one
        // nor spoil the check that nothing was logged.
        s.log.clear();
        r.call();
        if (r.log_line != nullptr) {
            EXPECT_TRUE(s.logged(r.log_line));
        } else {
            EXPECT_TRUE(s.log.empty());
        }
    }
}

// An out-dial by kind reaches the service as the dial method of that kind.
TEST(CCorvaneLocal, OutDialByKindIsTheDialOfThatKind)
{
    corvane_session s("ccorvane_outdial");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(run_until([&] { return s.corvane.GetCallType() == -1; }));
    // Kinds 3 to 6 each map to a different method name, and no name is part of another, so a line
    // from an earlier pass cannot satisfy a later one. A kind of -1 is refused, as the test above
    // shows.
    const std::vector<std::pair<int16_t, const char*>> kinds = {
        {3, "dispidActionCallDepartment"}, {4, "dispidActionCallOtherAgent"}, {5, "dispidActionCallPstn"},
        {6, "dispidActionCallExtNum"}};
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        s.corvane.ActionAgentOutDial("8001", kind);
        // Looks in the sandbox's log, not in s.log, which holds the control's own lines. The
        // service is a separate process, so the line may come some time after the call returns.
        EXPECT_TRUE(s.box.wait_for_log(name));
    }
}
