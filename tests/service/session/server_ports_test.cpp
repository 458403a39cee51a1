/*
 * Fills a conf with a distinct address per server and checks that the lookup functions in the
 * table read the right field, report their fixed port when none is configured, and agree with the
 * sender checks. Addresses and ports are compared in network byte order; the table writes its
 * ports as plain numbers. A second test checks which numeric kinds resolve to a switchable server.
 */
#include "service/session/server_ports.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <functional>

namespace {

using namespace quorvex;

// Each server's address comes from its field of the record and its port defaults to the platform's.
TEST(ServerPorts, AddressFieldsAndDefaultPorts)
{
    conf c;
    c.serverAddresses[conf::kLoginAddress] = inet_addr("10.0.0.1");
    c.loginSucc.guideServerIP = inet_addr("10.0.0.2");
    c.serverAddresses[conf::kAreaCodeAddress] = inet_addr("10.0.0.3");
    c.loginSucc.acdServerIP = inet_addr("10.0.0.4");
    c.loginSucc.dataCenterServerIP = inet_addr("10.0.0.5");
    c.serverAddresses[conf::kMediaSideAddress] = inet_addr("10.0.0.6");
    c.loginSucc.uStateServerIP = inet_addr("10.0.0.7");
    c.loginSucc.gwMgrServerIP = inet_addr("10.0.0.8");
    c.loginSucc.textChatServerIP = inet_addr("10.0.0.9");
    const struct {
        const char* name;
        std::function<server_endpoint(const conf&)> endpoint;
        const char* ip;
        uint16_t port;
    } cases[] = {
        {"login", login_server, "10.0.0.1", 11000},
        {"guide", guide_server, "10.0.0.2", 12000},
        {"area code", area_code_server, "10.0.0.3", 12581},
        {"ACD", acd_server, "10.0.0.4", 13000},
        {"data center", data_center_server, "10.0.0.5", 36000},
        {"transmit relay", transmit_relay, "10.0.0.6", 19000},
        {"user state", user_state_server, "10.0.0.7", 21000},
        {"gateway manager", gateway_manager_server, "10.0.0.8", 25000},
        {"text chat", text_chat_server, "10.0.0.9", 27000},
    };
    for (const auto& s : cases) {
        SCOPED_TRACE(s.name);
        const server_endpoint e = s.endpoint(c);
        EXPECT_EQ(e.ip, inet_addr(s.ip));
        EXPECT_EQ(ntohs(e.port), s.port);
        EXPECT_TRUE(is_from_configured_server(c, e.ip, e.port));
        // The right address is not enough: port 1 matches no row, so is_from has to compare the
        // port too.
        EXPECT_FALSE(is_from(e, e.ip, htons(1)));
    }
    EXPECT_FALSE(is_from_configured_server(c, inet_addr("10.0.0.4"), htons(21000)));
    EXPECT_FALSE(is_from_configured_server(conf(), 0, htons(13000)));  // an unset address names no server
}

TEST(ServerPorts, SwitchableKinds)
{
    conf c;
    // Nothing in c has been set, so success here means the kind is known, not that its server is
    // configured.
    for (const int32_t kind : {3, 4, 11, 15, 205}) {
        switchable_server s{};
        EXPECT_TRUE(find_switchable_server(c, kind, s)) << kind;
    }
    switchable_server s{};
    EXPECT_FALSE(find_switchable_server(c, EST_ACDServer, s));
}

}  // namespace
