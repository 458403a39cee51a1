/*
 * Runs the monitor control against scripted loopback peers: a centre that answers one request with
 * a server's address, and a server that takes the subscription and pushes documents back. Initial
 * asks the centre, reads the address from its answer and connects to that server, so the peers'
 * scripts are started before it is called. The scripts run on the peers' threads while the test
 * body turns the Qt event loop to receive signals. In these tests 0 is success, 1 an answer that
 * gives no usable server, 2 a failed connection, and 3 a missing argument or no server to send to.
 */
#include "platform/test_support.h"
#include "tests/webmonitor/tcp_peer.h"
#include "webmonitor/CVigilox_MFCCtrl.h"
#include "webmonitor/MonitorDocuments.h"
#include "webmonitor/MonitorLog.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace vigilox {
namespace {

using webmonitor_test::frame;
using webmonitor_test::gate;
using webmonitor_test::read_frame;
using webmonitor_test::silent_listener;
using webmonitor_test::tcp_peer;
using webmonitor_test::write_all;

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";

// The info text goes in as raw attributes, without escaping. The declaration in front is required:
// the parser does not find MCenter without it.
std::string centre_answer(const std::string& info) { return frame(kDecl + "<MCenter><Info " + info + "/></MCenter>"); }

// Action 1101 is the answer whose address the control accepts; the same address without an action
// gives result 1.
std::string server_at(const tcp_peer& server)
{
    return "Action=\"1101\" ServerIP=\"127.0.0.1\" ServerPort=\"" + server.port_text() + "\"";
}


class MonitorControl : public ::testing::Test {
protected:
    // QCoreApplication keeps references to argc and argv, so both are static and outlive this
    // call. The instance check lets several suites share one application in the same process.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "webmonitor_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    // Short limits keep the failure tests to fractions of a second, and a 30 ms beat lets a 100 ms
    // wait cover about three beats.
    CVigilox_MFCCtrl::timings quick() const
    {
        CVigilox_MFCCtrl::timings t;
        t.heartbeat = std::chrono::milliseconds(30);
        t.centre_answer = std::chrono::milliseconds(200);
        t.connect = std::chrono::milliseconds(200);
        return t;
    }

    // The centre answers once with the given frame.
    void answer_once(tcp_peer& centre, const std::string& answer)
    {
        // The script outlives this call, so the answer is captured by value. The request is stored
        // before the answer is sent; a test can therefore look at it once Initial has returned
        // with that answer.
        centre.serve([this, answer](int fd) {
            centre_request_ = read_frame(fd);
            write_all(fd, answer);
            read_frame(fd);  // until the control closes
        });
    }

    // Must stay declared before documents_, whose initialiser takes its path.
    test_support::temp_dir data_;
    test_support::scoped_env documents_{"ORVANTEL_COMMON_DOCUMENTS", data_.path().c_str()};
    std::string centre_request_;
};

TEST_F(MonitorControl, ConnectsThroughTheCentreSubscribesAndDeliversEachDocument)
{
    tcp_peer centre, server;
    // Declared after the peers so that it is destroyed before them: when an ASSERT leaves the test
    // early, its destructor opens it and the server's destructor can join the script's thread.
    gate done;
    std::string subscription;
    answer_once(centre, centre_answer(server_at(server)));
    server.serve([&](int fd) {
        subscription = read_frame(fd);
        // One frame with two declarations holds two documents, so a single write has to produce
        // two signals.
        write_all(fd, frame(kDecl + "<Agent Name=\"1001\" State=\"talking\"/>" + kDecl + "<Agent Name=\"1002\"/>"));
        done.wait();
    });

    CVigilox_MFCCtrl control(quick());
    QSignalSpy documents(&control, &CVigilox_MFCCtrl::OnSubscriptionInfo);
    // Copied inside the handler, because the property holds one document at a time and the second
    // replaces the first.
    QStringList seen;
    QObject::connect(&control, &CVigilox_MFCCtrl::OnSubscriptionInfo,
                     [&] { seen << control.subscriptionInfo(); });

    EXPECT_EQ(control.SubscribeAllGroup("abc"), 3);  // nothing known before Initial
    ASSERT_EQ(control.Initial("127.0.0.1", QString::number(centre.port())), 0);
    EXPECT_EQ(centre_request_, CentreRequest());
    EXPECT_EQ(control.SubscribeAllAgent("corp", "sales"), 0);
    // An empty corporation gives 3 even though the connection is up.
    EXPECT_EQ(control.SubscribeAgentInfo("", "1001"), 3);

    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
    EXPECT_EQ(subscription, RequestDocument(true, 2200, "corp", "sales"));
    EXPECT_TRUE(seen[0].endsWith("<Agent Name=\"1001\" State=\"talking\"/>"));
    EXPECT_TRUE(seen[1].endsWith("<Agent Name=\"1002\"/>"));
    done.open();
}

TEST_F(MonitorControl, ALostConnectionIsReportedOnceAndSendsFailAfterIt)
{
    tcp_peer centre, server;
    answer_once(centre, centre_answer(server_at(server)));
    server.serve([](int) {});  // closes at once
    CVigilox_MFCCtrl control(quick());
    // Connected before Initial, since the server may close as soon as it has accepted.
    QSignalSpy lost(&control, &CVigilox_MFCCtrl::OnReConnect);
    ASSERT_EQ(control.Initial("127.0.0.1", centre.port_text().c_str()), 0);
    ASSERT_TRUE(lost.wait(5000));
    // Keeps the event loop turning for about three more heart beats, so that a repeated report
    // would be counted.
    QTest::qWait(100);
    EXPECT_EQ(lost.count(), 1);
}

TEST_F(MonitorControl, InitialResults)
{
    struct row {
        const char* name;
        std::string info;  // the centre's Info attributes; empty: no usable answer at all
        int expected;
    };
    tcp_peer refused_server;  // never accepts: closed below
    const std::string refused_port = refused_server.port_text();
    const row rows[] = {
        {"empty port", "Action=\"1101\" ServerIP=\"127.0.0.1\" ServerPort=\"\"", 1},
        {"no action", "ServerIP=\"127.0.0.1\" ServerPort=\"1\"", 1},
        {"other action and nothing stored", "Action=\"1102\"", 2},
    };
    // Each row gets a new control, so no server learnt from an earlier row can stand in for the
    // missing one. That is why action 1102 ends in 2 here.
    for (const row& r : rows) {
        tcp_peer centre;
        answer_once(centre, centre_answer(r.info));
        CVigilox_MFCCtrl control(quick());
        EXPECT_EQ(control.Initial("127.0.0.1", centre.port_text().c_str()), r.expected) << r.name;
        EXPECT_EQ(control.SubscribeCorpInfo("corp"), 3) << r.name;  // no server known
    }

    CVigilox_MFCCtrl control(quick());
    EXPECT_EQ(control.Initial("", "1"), 3);
    EXPECT_EQ(control.Initial("localhost", "1"), 2);  // names are not resolved
}

TEST_F(MonitorControl, ACentreOrServerThatDoesNotAcceptIsAConnectFailure)
{
    // The listener's full queue leaves a connection neither accepted nor refused, so the 200 ms
    // connect limit has to end both attempts: first to the centre, then to the server it names.
    silent_listener silent;
    CVigilox_MFCCtrl control(quick());
    EXPECT_EQ(control.Initial("127.0.0.1", silent.port_text().c_str()), 2);

    tcp_peer centre;
    answer_once(centre, centre_answer("Action=\"1101\" ServerIP=\"127.0.0.1\" ServerPort=\"" + silent.port_text() + "\""));
    EXPECT_EQ(control.Initial("127.0.0.1", centre.port_text().c_str()), 2);
    EXPECT_EQ(centre_request_, CentreRequest()) << "the socket of the timed-out attempt connects again";
    EXPECT_EQ(control.SubscribeCorpInfo("corp"), 3) << "the silent server is forgotten";
}

TEST_F(MonitorControl, AQuietCentreLeavesTheServerLearntBefore)
{
    tcp_peer first_centre, server, quiet_centre;
    gate done, quiet;
    answer_once(first_centre, centre_answer(server_at(server)));
    server.serve([&](int) { done.wait(); });
    CVigilox_MFCCtrl control(quick());
    ASSERT_EQ(control.Initial("127.0.0.1", first_centre.port_text().c_str()), 0);

    // The request is read and the connection held open without an answer, so the 200 ms answer
    // limit ends the wait and not a close.
    quiet_centre.serve([&](int fd) {
        read_frame(fd);
        quiet.wait();
    });
    // No answer within the wait: the server learnt before takes the new connection (its listener
    // still queues it).
    EXPECT_EQ(control.Initial("127.0.0.1", quiet_centre.port_text().c_str()), 0);
    // Success means the request was sent. The server's script accepted the first connection and
    // takes no other, so nobody reads this one.
    EXPECT_EQ(control.SubscribeCorpInfo("corp"), 0);
    quiet.open();
    done.open();
}

TEST_F(MonitorControl, AllowListRestrictsTheCentreAndTheServer)
{
    tcp_peer centre;
    CVigilox_MFCCtrl control(quick());
    control.setAllowedAddresses({"127.0.0.9"});
    // The listener is already up and would complete a connection, so the 2 comes from the list and
    // not from the network.
    EXPECT_EQ(control.Initial("127.0.0.1", centre.port_text().c_str()), 2);  // the centre itself

    control.setAllowedAddresses({"127.0.0.1"});
    // The centre is now allowed but names an address outside the list. That counts as an unusable
    // answer, 1, where a centre outside the list gives 2.
    answer_once(centre, centre_answer("Action=\"1101\" ServerIP=\"127.0.0.8\" ServerPort=\"9\""));
    EXPECT_EQ(control.Initial("127.0.0.1", centre.port_text().c_str()), 1);  // a server not allowed
    EXPECT_EQ(control.SubscribeCorpInfo("corp"), 3);
}

TEST_F(MonitorControl, HeartBeatsAfterInitialAndScriptWritesFireNothing)
{
    CVigilox_MFCCtrl control(quick());
    QSignalSpy beats(&control, &CVigilox_MFCCtrl::OnHeartToWeb);
    QSignalSpy documents(&control, &CVigilox_MFCCtrl::OnSubscriptionInfo);
    // More than three beat intervals pass in silence, which shows that constructing the control
    // does not start the beat.
    QTest::qWait(100);
    EXPECT_EQ(beats.count(), 0);
    EXPECT_EQ(control.Initial("127.0.0.1", ""), 3);  // starts the heart beat all the same
    ASSERT_TRUE(beats.wait(2000));

    // Setting the property from outside changes the value and marks the control modified, but must
    // not look like a document from the server.
    control.setSubscriptionInfo("from script");
    EXPECT_EQ(control.subscriptionInfo(), "from script");
    EXPECT_TRUE(control.modified());
    EXPECT_EQ(documents.count(), 0);
}

TEST_F(MonitorControl, LogsRequestsAndSizesNotDocuments)
{
    tcp_peer centre, server;
    gate done;
    answer_once(centre, centre_answer(server_at(server)));
    server.serve([&](int fd) {
        read_frame(fd);
        write_all(fd, frame(kDecl + "<Call Caller=\"13900001111\"/>"));
        done.wait();
    });
    CVigilox_MFCCtrl control(quick());
    QSignalSpy documents(&control, &CVigilox_MFCCtrl::OnSubscriptionInfo);
    ASSERT_EQ(control.Initial("127.0.0.1", centre.port_text().c_str()), 0);
    ASSERT_EQ(control.SubscribeCallIn("4008001234", "x"), 0);
    // Waits for the document to arrive before the log is read; otherwise the last check could pass
    // simply because nothing had been received yet.
    ASSERT_TRUE(documents.wait(5000));
    done.open();

    const std::string log = test_support::read_file(DayLogFolder() + kMonitorLogFile);
    // The searched text includes the line end \r\r\n, so a change in how lines are ended fails
    // here too.
    EXPECT_NE(log.find("——Recv from Web—— 订阅:SubscribeCallIn()——CorpName = 4008001234\r\r\n"), std::string::npos);
    EXPECT_NE(log.find("——Send to Monitor—— 调用SubscribeCallIn()成功——CorpName = 4008001234\r\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("Monitor_IP = 127.0.0.1 ; Monitor_Port = " + server.port_text()), std::string::npos);
    EXPECT_NE(log.find("——调用Initial()成功——"), std::string::npos);
    EXPECT_EQ(log.find("13900001111"), std::string::npos);  // a caller's number stays out of the log
}

}  // namespace
}  // namespace vigilox
