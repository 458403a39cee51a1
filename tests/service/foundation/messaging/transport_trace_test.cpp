/*
 * Tests what the transport writes to the trace log about messages. The first two tests call the
 * helpers for name layout and message selection directly. The fixture tests go through trace_sent
 * and trace_received at TRACE level and read back the captured lines. Addresses and ports are
 * passed in network order, as inet_addr and htons give them, and are expected in the log as
 * ordinary text.
 */
#include "service/foundation/messaging/transport_trace.h"

#include "service/foundation/public/log_capture.h"
#include "service/protocol/heartbeat_messages.h"
#include "service/protocol/login_messages.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

using namespace quorvex;

struct centring {
    size_t length;
    size_t before;
    size_t after;
};

TEST(TransportTrace, NamesAreCentredInThirtyTwoColumns)
{
    // An odd spare column goes after the name: 21 letters leave 11 spaces, 5 before and 6 after.
    // The empty name still fills the 32 columns.
    for (const centring c : {centring{10, 11, 11}, centring{21, 5, 6}, centring{31, 0, 1}, centring{0, 16, 16}}) {
        const std::string name(c.length, 'n');
        EXPECT_EQ(centred_name(name), std::string(c.before, ' ') + name + std::string(c.after, ' ')) << c.length;
    }
    // Names that fill or exceed the width come back whole, neither padded nor cut.
    for (size_t length : {32u, 40u}) EXPECT_EQ(centred_name(std::string(length, 'n')), std::string(length, 'n'));
}

TEST(TransportTrace, HeartBeatsAndPollingStayOutOfTheLog)
{
    struct traced {
        int32_t msg_class;
        int32_t msg_type;
        bool sent;
        bool received;
    };
    // Sending and receiving are decided separately, so a polling request may be silent one way and
    // traced the other. The login row is the contrast that is traced both ways.
    const traced cases[] = {
        {Class_HeartBeat, Type_HeartBeat, false, false},
        {Class_OCXHeart, Type_OCXHeart_Send, false, false},
        {Class_Client, Type_Client_GetCallingQueueInfo, false, true},
        {Class_ACD, Type_ACD_CallingQueueInfo, true, false},
        {Class_OneKeySwitch, Type_OneKeySwitch_ClientHeartBeat, false, true},
        {Class_OneKeySwitch, Type_OneKeySwitch_ClientHeartBeatConf, true, false},
        {Class_OneKeySwitch, Type_OneKeySwitch_GetHeartBeat, false, true},
        {Class_OneKeySwitch, Type_OneKeySwitch_GetHeartBeatConf, true, false},
        {Class_Client, Type_Client_UserLogin, true, true},
    };
    for (const traced& c : cases) {
        EXPECT_EQ(traced_when_sent(c.msg_class, c.msg_type), c.sent) << c.msg_type;
        EXPECT_EQ(traced_when_received(c.msg_class, c.msg_type), c.received) << c.msg_type;
    }
}

class TransportTraceLog : public ::testing::Test {
protected:
    // The level is set on the Logger class and would outlast the fixture, so the destructor puts
    // it at INFO for the tests that follow.
    TransportTraceLog() { Logger::setLogLevel(TRACE); }
    ~TransportTraceLog() override { Logger::setLogLevel(INFO); }
    log_capture log;
};

TEST_F(TransportTraceLog, SentMessageLineIsFollowedByItsDumpWithoutSecrets)
{
    SIPCCMsg_Client_UserLogin login;
    login.userName = "agent007";
    login.password = "pa55-w0rd";
    login.token = "t0ken-value";
    trace_sent("agent", login, inet_addr("10.1.2.3"), htons(4000));

    const std::string lines = log.lines();
    EXPECT_NE(lines.find("transport agent , send     message ,【" + centred_name("Type_Client_UserLogin") +
                         "】, ip: 10.1.2.3, port: 4000"),
              std::string::npos)
        << lines;
    // Finding the user name proves the dump was written; without it, the two absence checks below
    // would pass on a missing dump.
    EXPECT_NE(lines.find("agent007"), std::string::npos);
    EXPECT_EQ(lines.find("pa55-w0rd"), std::string::npos);
    EXPECT_EQ(lines.find("t0ken-value"), std::string::npos);
}

TEST_F(TransportTraceLog, ReceivedLineNamesTheMessageAndItsSender)
{
    trace_received("iface", Class_FuncCall, 1, inet_addr("127.0.0.1"), htons(6000));
    trace_received("iface", Class_HeartBeat, Type_HeartBeat, inet_addr("127.0.0.1"), htons(6000));
    // Equal first and last positions mean at most one bracket; the next check rules out none at
    // all.
    EXPECT_EQ(log.lines().find("【"), log.lines().rfind("【")) << "one line only: " << log.lines();
    EXPECT_NE(log.lines().find("transport iface , received message ,【"), std::string::npos);
    EXPECT_NE(log.lines().find("】, ip: 127.0.0.1, port: 6000"), std::string::npos);
}

TEST_F(TransportTraceLog, HeartBeatWritesNothing)
{
    trace_sent("agent", SIPCCMsg_HeartBeat(), inet_addr("10.1.2.3"), htons(4000));
    EXPECT_EQ(log.lines(), "");
}

}  // namespace
