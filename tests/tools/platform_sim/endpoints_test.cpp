// The gateway's UDP port (LAN probes and RTP) and the dial-check web service, reached with plain
// sockets and libcurl as the service reaches them.

#include "service/foundation/http_get.h"
#include "service/protocol/login_messages.h"
#include "service/foundation/public/UDPSocket.h"
#include "sim_test_support.h"
#include "tools/platform_sim/business_site.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace {

using namespace platform_sim;
using namespace sim_test;

// A heart beat as the gateway checker sends it, written out by hand from the message table.
std::string probe_bytes()
{
    return std::string("\x0a\x00\x00\x00\x32\x00\x00\x00", 8) +  // class 10, type 50
           std::string("\x01\x00\x00\x00", 4) + std::string(1, '\0') +  // sender block: length 1, ""
           std::string(8, '\0') +                                        // sip phone address, two ports
           std::string("\x01\x00\x00\x00", 4) +                          // client type 1
           std::string(4, '\0') +                                        // redundancy rate 0
           std::string(4, '\0');                                         // no idle records
}

class Endpoints : public ::testing::Test {
protected:
    Endpoints()
    {
        platform_config config;
        config.agents.push_back(test_agent());
        sim = open_platform(config);
        EXPECT_TRUE(socket.Init(0, 4096, 4096, "127.0.0.1"));
    }

    // The next datagram within the wait, or an empty text.
    std::string receive(std::chrono::milliseconds wait = kWait)
    {
        const auto until = std::chrono::steady_clock::now() + wait;
        char buffer[2048];
        while (std::chrono::steady_clock::now() < until) {
            char* data = buffer;
            uint32_t ip = 0;
            uint16_t port = 0;
            const int n = socket.receive(data, sizeof buffer, ip, port);
            if (n > 0) return std::string(data, static_cast<size_t>(n));
        }
        return std::string();
    }

    std::unique_ptr<platform_sim::platform> sim;
    CUDPSocket socket;
};

TEST_F(Endpoints, GatewayAnswersLanProbesAndEchoesRtp)
{
    media_endpoint& gateway = sim->gateway();
    const std::string probe = probe_bytes();
    ASSERT_TRUE(socket.send_to(gateway.ip(), htons(gateway.port()), probe.data(), static_cast<int>(probe.size())));
    EXPECT_EQ(receive(), std::string("\x0a\x00\x00\x00\xb9\x00\x00\x00\x00\x00\x00\x00", 12));

    std::string rtp(172, '\x55');
    rtp[0] = '\x80';  // version 2
    ASSERT_TRUE(socket.send_to(gateway.ip(), htons(gateway.port()), rtp.data(), static_cast<int>(rtp.size())));
    EXPECT_EQ(receive(), rtp);

    gateway.answer_probes(false);
    ASSERT_TRUE(socket.send_to(gateway.ip(), htons(gateway.port()), probe.data(), static_cast<int>(probe.size())));
    EXPECT_EQ(receive(kQuiet), "");
    const media_endpoint::counts seen = gateway.seen();
    EXPECT_EQ(seen.probes, 2);
    EXPECT_EQ(seen.rtp, 1);
}

TEST_F(Endpoints, DialCheckAnswersItsCodeAndKeepsTheQuery)
{
    dial_check_http& check = sim->dial_check();
    const std::string url = check.url() + "?managerid=100&agentid=7001&phonenumber=13800000000";
    std::string body;
    EXPECT_EQ(quorvex::http_get(url, body, 2000), 0);
    EXPECT_EQ(body, "{\"code\":1}");
    check.set_code(3);
    EXPECT_EQ(quorvex::http_get(url, body, 2000), 0);
    EXPECT_EQ(body, "{\"code\":3}");
    const std::optional<std::string> first = check.wait_for_request(kWait);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "/check?managerid=100&agentid=7001&phonenumber=13800000000");
    EXPECT_EQ(check.requests().size(), 2u);
}

// With the web check on, the trunk settings name this simulator's dial-check service.
TEST(DialCheckSetting, TrunkSettingsNameTheCheckService)
{
    platform_config config;
    agent_record agent = test_agent();
    agent.login.dial_check = true;
    config.agents.push_back(agent);
    const std::unique_ptr<platform_sim::platform> sim = open_platform(config);
    agent_link link;
    auto login = std::make_shared<SIPCCMsg_Client_UserLogin>();
    login->corpInfo = agent.corp;
    login->userName = agent.agent;
    login->token = agent.password;
    link.send(sim->get(roles::login), login);
    ASSERT_TRUE(link.wait_for(0, 15));
    link.send(sim->get(roles::login), std::make_shared<SIPCCMsg_Client_NotifyAgentLogin2>());
    const std::optional<arrival> page = link.wait_for(0, 837);
    ASSERT_TRUE(page);
    Json::Value settings;
    ASSERT_TRUE(dynamic_cast<SIPCCMsg_Login_NotifyAgentLogin2Conf&>(*page->message).parse_service_list(settings));
    EXPECT_EQ(settings["corpCheckDialing"].asString(), "1");
    EXPECT_EQ(settings["checkDialingUrl"].asString(), sim->dial_check().url());
    EXPECT_EQ(settings["callerNo"].asString(), "01000000000") << "the rest of the page is kept";
}

// The web login page carries the scenario's agent to the desktop; texts that are markup stay texts, and
// a site that names no agent offers no such page.
TEST(WebLoginPage, CarriesTheAgentAsTextAndIsAbsentWithoutOne)
{
    const business_site site("127.0.0.1", 0, {}, {"70<01", "p\"&'<q"});
    std::string body;
    ASSERT_EQ(quorvex::http_get(site.web_login_url(), body, 2000), 0);
    EXPECT_NE(body.find("data-account=\"70&lt;01\" data-password=\"p&quot;&amp;'&lt;q\""), std::string::npos) << body;
    EXPECT_EQ(body.find("p\"&"), std::string::npos);
    EXPECT_NE(body.find("WebLogin("), std::string::npos);

    const business_site bare("127.0.0.1", 0);
    ASSERT_EQ(quorvex::http_get(bare.web_login_url(), body, 2000), 0);
    EXPECT_EQ(body, "no agent logs in on the web here");
    ASSERT_EQ(quorvex::http_get(bare.base(), body, 2000), 0);
    EXPECT_NE(body.find("Agent workspace"), std::string::npos);
}

}  // namespace
