#include "standins/corvane/control.h"

#include "service/protocol/control_link_ids.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <chrono>
#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

quorvex::link_frame_writer event(const std::string& name)
{
    quorvex::link_frame_writer frame(quorvex::Class_FuncEvent, 25, name);
    frame.put_text("payload");
    return frame;
}

// From a socket of this test program: another local process that knows the control's port. The
// socket stays while its datagram is delivered.
std::shared_ptr<quorvex::transport_client> send_from_elsewhere(uint16_t port, const quorvex::link_frame_writer& frame)
{
    auto other = quorvex::transport_client::create(0, true, "other", quorvex::link_scope::loopback);
    other->send_raw(frame.data(), frame.size(), htonl(INADDR_LOOPBACK), htons(port));
    return other;
}

}  // namespace

// Before the service's first heart beat, at start and after a restart, an event counts only when it
// comes from the spawned service's own socket: another local process that knows the port is ignored.
TEST(Control, EventsOnlyFromTheSpawnedServiceAlsoBeforeItsFirstHeartBeat)
{
    corvane::control c([](const corvane::link_message&) {});
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.start_service(CORVANE_EVENT_SENDER));
    const auto named = [](const std::string& name) {
        return [name](const corvane::link_message& m) { return m.name == name; };
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string forged = "forged-" + std::to_string(round);
        const auto other = send_from_elsewhere(c.port(), event(forged));
        EXPECT_FALSE(c.wait_for_message(named(forged), 1s));
        // The stand-in names its event by its process id, and holds its socket until it is ended.
        EXPECT_TRUE(c.wait_for_message(named("own-" + std::to_string(c.service_pid())), 10s));
        c.stop_service(10s);
        int status = 0;
        ASSERT_TRUE(c.wait_for_exit(10s, status));
        EXPECT_EQ(status, 0);
        if (round == 0) {
            ASSERT_TRUE(c.restart_service());
        }
    }
}
