/*
 * Runs the control with its default timings against the simulated platform's centre, from Initial
 * through a subscription to a pushed agent state. Unlike a scripted peer, the simulator keeps the
 * requests it received, and the test reads them back.
 */
#include "platform/test_support.h"
#include "tools/platform_sim/monitor_centre.h"
#include "webmonitor/CVigilox_MFCCtrl.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace vigilox {
namespace {

// The simulated platform's centre names its server, which takes the control's subscription and
// pushes a document when an agent's state changes.
TEST(SimulatedMonitorCentre, PushesAgentStatesToTheControl)
{
    static int argc = 1;
    static char name[] = "webmonitor_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    test_support::temp_dir data;
    test_support::scoped_env documents("ORVANTEL_COMMON_DOCUMENTS", data.path().c_str());

    // The test passes zero for the ports and asks centre_port() for the one in use, so no fixed
    // port has to be free.
    platform_sim::monitor_centre centre("127.0.0.1", 0, 0);
    CVigilox_MFCCtrl control;
    QSignalSpy documents_seen(&control, &CVigilox_MFCCtrl::OnSubscriptionInfo);
    ASSERT_EQ(control.Initial("127.0.0.1", QString::number(centre.centre_port())), 0);
    ASSERT_EQ(control.SubscribeAllAgent("demo", "Support"), 0);
    // A result of 0 says the request was sent, not that it has arrived. Waiting for it here keeps
    // the state change below from overtaking the subscription.
    ASSERT_TRUE(QTest::qWaitFor([&] { return centre.requests().size() == 1; }, 5000));
    EXPECT_NE(centre.requests()[0].find("<Info Action=\"2200\"  Type=\"AGENT\" Corp=\"demo\" Para1=\"Support\" />"),
              std::string::npos);

    centre.agent_state("demo", "1001", 2);
    ASSERT_TRUE(documents_seen.wait(5000));
    EXPECT_TRUE(control.subscriptionInfo().endsWith("<AgentInfo Corp=\"demo\" Agent=\"1001\" State=\"2\" />"));
}

}  // namespace
}  // namespace vigilox
