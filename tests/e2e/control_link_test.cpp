// The control hands its access code only to the service it started.

#include "e2e/e2e_support.h"

#include "service/foundation/byte_order.h"
#include "service/foundation/messaging/transport_client.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>

using namespace std::chrono_literals;

namespace {

constexpr int32_t kHeartBeatBytes = 50;

}  // namespace

TEST(ControlLink, LocalProcessBeatingFirstDoesNotTakeTheLink)
{
    e2e::sandbox box("stranger_beat");
    corvane::control c(nullptr);
    ASSERT_TRUE(c.open());

    std::atomic<int> stranger_received{0};
    auto stranger = quorvex::transport_client::create(0, true, "stranger", quorvex::link_scope::loopback);
    stranger->set_callback([&](const std::shared_ptr<quorvex::transport_client>&, int32_t, int32_t,
                               std::unique_ptr<char[]>, int32_t, uint32_t, uint16_t) { ++stranger_received; });
    char beat[kHeartBeatBytes] = {};
    quorvex::put_le32(beat, quorvex::Class_OCXHeart);
    quorvex::put_le32(beat + 4, quorvex::Type_OCXHeart_Send);

    // Before the service exists and again once it runs, the stranger beats first.
    ASSERT_TRUE(stranger->send_raw(beat, kHeartBeatBytes, htonl(INADDR_LOOPBACK), htons(c.port())));
    ASSERT_TRUE(c.start_service(QUORVEX_PROGRAM, box.env()));
    ASSERT_TRUE(stranger->send_raw(beat, kHeartBeatBytes, htonl(INADDR_LOOPBACK), htons(c.port())));
    ASSERT_TRUE(c.wait_for_heart_beats(1, e2e::kProcessWait));
    EXPECT_NE(ntohs(c.service_port()), static_cast<uint16_t>(stranger->local_port()));
    ASSERT_TRUE(c.initialize());

    // The access code went to the service: it answers a query, and the stranger got nothing at all.
    ASSERT_TRUE(c.call(quorvex::link_frame_writer(quorvex::Class_FuncCall, quorvex::dispidGetCorp, "GetCorp")));
    EXPECT_TRUE(c.wait_for_message(
        [](const corvane::link_message& m) {
            return m.msg_class == quorvex::Class_FuncReturn && m.id == quorvex::dispidGetCorp;
        },
        e2e::kProcessWait));
    EXPECT_EQ(stranger_received.load(), 0);
    EXPECT_EQ(box.log().find("access code refused"), std::string::npos);
    stranger->set_callback(nullptr);
}
