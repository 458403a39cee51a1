#include "corvane_fixture.h"

#include "platform/named_mutex.h"
#include "service/protocol/control_link_ids.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

using namespace std::chrono_literals;
using shell_test::corvane_session;
using shell_test::run_until;

// The log-on as the desktop makes it: getters inside the handler of event 1, which answer at once,
// then the log-on again, and the agent is in.
TEST(CCorvane, LogonWithGettersInsideTheEventHandler)
{
    corvane_session s("ccorvane_logon");
    std::string account, corp, dept;
    int16_t role = -7;
    int login_events = 0;
    bool logged_in = false;
    QObject::connect(&s.corvane, &CCorvane::OnLogin, [&](BOOL ok, int16_t) {
        ++login_events;
        if (!ok) return;
        account = s.corvane.GetAgentAccount();
        corp = s.corvane.GetCorp();
        dept = s.corvane.GetDeptment();
        role = s.corvane.GetRoleInCompany();
        s.corvane.ActionLogonAgain();
    });
    QObject::connect(&s.corvane, &CCorvane::OnAgentLoginSucc, [&](BOOL ok, std::string who, int16_t) {
        logged_in = ok != 0 && who == "7001";
    });
    ASSERT_TRUE(s.start());
    s.logon();  // made before the link opened: kept and sent once it did
    ASSERT_TRUE(run_until([&] { return logged_in; }));
    EXPECT_EQ(login_events, 1);
    EXPECT_EQ(account, "7001");
    EXPECT_EQ(corp, "acme");
    EXPECT_EQ(dept, "Sales");
    EXPECT_EQ(role, 2);  // the simulated agent's role
    EXPECT_FALSE(s.logged("no answer"));
}

// A handler that waits (a getter, or a modal box's own loop) is never entered again: the events
// that arrive meanwhile come after it, in order.
TEST(CCorvane, EventsArrivingDuringAHandlerWaitForIt)
{
    corvane_session s("ccorvane_queue");
    bool logged_in = false;
    QObject::connect(&s.corvane, &CCorvane::OnLogin, [&](BOOL ok, int16_t) {
        if (ok) s.corvane.ActionLogonAgain();
    });
    QObject::connect(&s.corvane, &CCorvane::OnAgentLoginSucc, [&](BOOL ok, std::string, int16_t) { logged_in = ok; });
    ASSERT_TRUE(s.start());
    s.logon();
    ASSERT_TRUE(run_until([&] { return logged_in; }));

    std::vector<std::string> trace;
    int depth = 0, deepest = 0;
    bool parked = false;  // the login's own state events may still be on their way: count from the rest on
    QObject::connect(&s.corvane, &CCorvane::OnClientStateChange, [&](int16_t state) {
        parked = parked || state == 3;
        if (!parked) return;
        deepest = std::max(deepest, ++depth);
        trace.push_back("in " + std::to_string(state));
        if (state == 3) {
            s.corvane.ActionUnPark();  // its event 5 arrives while this handler still runs
            s.corvane.GetIsMonit();
            QEventLoop nested;  // what a modal box runs
            QTimer::singleShot(1500, &nested, &QEventLoop::quit);
            nested.exec();
        }
        trace.push_back("out " + std::to_string(state));
        --depth;
    });
    s.corvane.ActionPark();
    ASSERT_TRUE(run_until([&] { return trace.size() >= 4; }));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"in 3", "out 3", "in 1", "out 1"}));
}

// A getter the service leaves unanswered gives its default within its bound; without a service the
// getters answer at once.
TEST(CCorvane, GettersWithoutAnswerGiveTheirDefault)
{
    corvane_session s("ccorvane_getter");
    EXPECT_EQ(s.corvane.GetCanConference(), 0);
    EXPECT_EQ(s.corvane.GetAgentAccount(), "");
    s.corvane.SetGetterWait(300ms);
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(run_until([&] { return s.corvane.GetCallType() == -1; }));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(s.corvane.GetLoginManner(), 0);  // no service handler
    EXPECT_EQ(s.corvane.GetAgentID(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_TRUE(s.logged("no answer to GetLoginManner; its default is used"));
    // A late answer is not taken for the next getter's.
    EXPECT_EQ(s.corvane.GetCallType(), -1);
}

TEST(CCorvane, KilledServiceIsReported)
{
    corvane_session s("ccorvane_killed");
    std::vector<int16_t> states;
    QObject::connect(&s.corvane, &CCorvane::OnServiceStateChange, [&](int16_t state) { states.push_back(state); });
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(run_until([&] { return s.corvane.GetCallType() == -1; }));
    ASSERT_EQ(::kill(s.corvane.ServicePid(), SIGKILL), 0);
    ASSERT_TRUE(run_until([&] { return !states.empty(); }));
    EXPECT_EQ(states, std::vector<int16_t>{0});
    EXPECT_TRUE(s.logged("the service ended"));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(s.corvane.GetCallType(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
}

namespace {

// Starts the service with a silence limit of 2.5 s, its state changes kept in states; true once it
// answers.
bool start_watched_for_silence(corvane_session& s, std::vector<int16_t>& states)
{
    QObject::connect(&s.corvane, &CCorvane::OnServiceStateChange, [&states](int16_t state) { states.push_back(state); });
    s.corvane.SetSilenceLimit(2500ms);
    return s.start() && run_until([&] { return s.corvane.GetCallType() == -1; });
}

}  // namespace

TEST(CCorvane, SilentServiceIsReportedAndItsReturnToo)
{
    corvane_session s("ccorvane_silent");
    std::vector<int16_t> states;
    ASSERT_TRUE(start_watched_for_silence(s, states));
    ASSERT_EQ(::kill(s.corvane.ServicePid(), SIGSTOP), 0);
    ASSERT_TRUE(run_until([&] { return !states.empty(); }));
    EXPECT_TRUE(s.logged("the service stopped beating"));
    ASSERT_EQ(::kill(s.corvane.ServicePid(), SIGCONT), 0);
    ASSERT_TRUE(run_until([&] { return states.size() >= 2; }));
    EXPECT_EQ(states, (std::vector<int16_t>{0, 1}));
}

// A service that stops answering (stopped, as a hung one) still holds its data folder: the restart
// kills and reaps it, and the new one beats.
TEST(CCorvane, SilentServiceIsEndedBeforeTheNextStarts)
{
    corvane_session s("ccorvane_silent_restart");
    std::vector<int16_t> states;
    ASSERT_TRUE(start_watched_for_silence(s, states));
    EXPECT_FALSE(s.corvane.RestartService()) << "a service that answers is kept";
    const pid_t stopped = s.corvane.ServicePid();
    ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
    ASSERT_TRUE(run_until([&] { return !states.empty(); }));
    EXPECT_FALSE(s.corvane.ServiceAnswers());

    ASSERT_TRUE(s.corvane.RestartService());
    EXPECT_NE(s.corvane.ServicePid(), stopped);
    EXPECT_NE(::kill(stopped, 0), 0) << "ended and reaped";
    EXPECT_TRUE(s.logged("the service does not answer; it is ended"));
    ASSERT_TRUE(run_until([&] { return states.size() >= 2; }));
    EXPECT_EQ(states, (std::vector<int16_t>{0, 1}));
    EXPECT_TRUE(s.corvane.ServiceAnswers());
    EXPECT_FALSE(s.corvane.AnotherServiceRuns());
}

// A service of another control on the same data folder keeps this one's from starting: each start
// that ends so is reported at once, and says why.
TEST(CCorvane, ServiceEndingBecauseAnotherHoldsTheFolderIsReportedAtEachStart)
{
    corvane_session s("ccorvane_folder_held");
    CCorvane other;
    ASSERT_TRUE(other.Start(QUORVEX_PROGRAM, s.box.env()));
    other.Initialize(1, "");
    const platform::named_mutex lock((s.box.root() / "documents" / "Orvantel").string(), quorvex::kServiceLockName);
    ASSERT_TRUE(run_until([&] { return lock.holder() == other.ServicePid(); }));
    std::vector<int16_t> states;
    QObject::connect(&s.corvane, &CCorvane::OnServiceStateChange, [&](int16_t state) { states.push_back(state); });
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(run_until([&] { return states.size() == 1; }));
    EXPECT_TRUE(s.corvane.AnotherServiceRuns());
    ASSERT_TRUE(s.corvane.RestartService());
    ASSERT_TRUE(run_until([&] { return states.size() == 2; }));
    EXPECT_EQ(states, (std::vector<int16_t>{0, 0}));
    EXPECT_TRUE(s.corvane.AnotherServiceRuns());
    EXPECT_TRUE(other.IsServiceRunning()) << "another control's service is not this one's to end";
}

// A service told to end is not reported lost.
TEST(CCorvane, ExitEndsTheServiceWithoutALossEvent)
{
    corvane_session s("ccorvane_exit");
    std::vector<int16_t> states;
    QObject::connect(&s.corvane, &CCorvane::OnServiceStateChange, [&](int16_t state) { states.push_back(state); });
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(run_until([&] { return s.corvane.GetCallType() == -1; }));
    s.corvane.Exit();
    ASSERT_TRUE(run_until([&] { return !s.corvane.IsServiceRunning(); }));
    run_until([] { return false; }, 600ms);  // the watchdog looks at least twice
    EXPECT_TRUE(states.empty());
}
