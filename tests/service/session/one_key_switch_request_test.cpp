/*
 * Tests both directions of the one-key switch: the JSON list of configured servers that goes out
 * in the request, and the list that comes back and rewrites the configuration. Addresses and ports
 * travel as plain numbers read from their network-order form, so they look swapped in the JSON.
 * The parsing tests wrap a JSON text in an encoded answer, parse it into a conf and then compare
 * the servers stored there, together with the log lines.
 */
#include "service/session/one_key_switch_request.h"

#include "service/foundation/public/log_capture.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/switchover_messages.h"
#include "service/session/server_ports.h"
#include "service/session/session_peers.h"

#include <gtest/gtest.h>

namespace
{

using namespace quorvex;

const uint32_t kUserState = inet_addr("10.0.0.2");

// Packs the JSON text into the encoded answer message, since the parser takes the whole message
// and not the bare list.
std::string service_list_answer(const std::string& json)
{
    SIPCCMsg_OneKeySwitch_GetServiceConf answer;
    answer.serviceInfoList = json;
    return session_test::encoded(answer);
}

bool parse(const std::string& json, conf& c)
{
    const std::string bytes = service_list_answer(json);
    return parse_one_key_switch_service_list(bytes.data(), static_cast<int32_t>(bytes.size()), c);
}

TEST(OneKeySwitchRequest, ListsTheConfiguredServersOfEachKind)
{
    conf c;
    switchable_server user_state{};
    // Fills user_state with pointers into c, so the three writes below change the configuration
    // itself.
    ASSERT_TRUE(find_switchable_server(c, EST_UStateServer, user_state));
    *user_state.id = 7;
    *user_state.ip = kUserState;
    *user_state.port = htons(21000);

    log_capture log;
    // 10.0.0.2 read as a little-endian number; 21000 with its bytes swapped.
    EXPECT_EQ(one_key_switch_service_json({3, 1}, c),
              "{\"ServiceInfo\":[{\"id\":7,\"ip\":\"33554442\",\"port\":2130,\"type\":3},{\"type\":1}]}\n");
    // Kind 1 has no server to look up, so it is listed with its type alone and this line is
    // logged.
    EXPECT_NE(log.lines().find("ONEKEYSWITCH 输入参数异常"), std::string::npos);

    EXPECT_EQ(one_key_switch_service_json({15}, c), "{\"ServiceInfo\":[{\"type\":15}]}\n"); // id 0
    // With no kinds asked for, the text is a JSON null, and the line end is still there.
    EXPECT_EQ(one_key_switch_service_json({}, c), "null\n");
}

TEST(OneKeySwitchRequest, RequestCarriesItsConstantsAndTheList)
{
    conf c;
    auto t = std::make_shared<session_test::recording_transaction>();
    send_one_key_switch_get_service(inet_addr("10.0.0.9"), htons(9000), t, {15}, c);
    // The transaction is told to expect an answer first and then sends, so the request's bytes are
    // in the second call.
    ASSERT_EQ(t->calls.size(), 2u);
    EXPECT_EQ(t->calls[0].what, "pending");
    SIPCCMsg_OneKeySwitch_GetService sent;
    const std::string& bytes = t->calls[1].bytes;
    CIPCCMsgExchanger().Deserialize(bytes.data(), static_cast<int32_t>(bytes.size()), sent);
    EXPECT_EQ(sent.InvokeId, "1");
    EXPECT_EQ(sent.ServiceType, 200);
    EXPECT_EQ(sent.serviceInfoList, "{\"ServiceInfo\":[{\"type\":15}]}\n");
}

TEST(OneKeySwitchRequest, ParseRewritesKnownKindsAndSkipsInvalidEntries)
{
    conf c;
    // Kept for comparison: the invalid objects below name kind 15, and none of them may change
    // this server.
    const server_endpoint area_before = area_code_server(c);
    log_capture log;
    // Valid: kind 205 at 10.0.0.5:7000. Invalid: id -1, broadcast, 0.0.0.0, port 0, a multicast group,
    // an address text past 32 bits, members of the wrong JSON type.
    const std::string json = R"({"ServiceInfo":[
        {"id":4,"ip":"84000010","port":22555,"type":205},
        {"id":-1,"ip":"84000010","port":1,"type":15},
        {"id":2,"ip":"4294967295","port":1,"type":15},
        {"id":2,"ip":"0","port":1,"type":15},
        {"id":2,"ip":"84000010","port":0,"type":15},
        {"id":2,"ip":"16777455","port":1,"type":15},
        {"id":2,"ip":"99999999999","port":1,"type":15},
        {"id":"2","ip":"84000010","port":1,"type":15},
        {"id":2,"ip":84000010,"port":1,"type":15},
        7]})";
    // Entries are judged one by one, so the parse succeeds although nine of the ten are skipped.
    EXPECT_TRUE(parse(json, c));

    const server_endpoint env = env_info_server(c);
    // 84000010 is 0x0501BD0A, whose bytes in memory order are 10, 189, 1, 5. 22555 is 0x581B, and
    // swapped it gives 0x1B58, which is 7000. The log line checked at the end shows both in
    // readable form.
    EXPECT_EQ(env.ip, 84000010u);
    EXPECT_EQ(env.port, 22555);
    EXPECT_EQ(c.switchServerIds[conf::kEnvInfoId], 4);
    const server_endpoint area_after = area_code_server(c);
    EXPECT_EQ(area_after.ip, area_before.ip);
    EXPECT_EQ(area_after.port, area_before.port);

    size_t skipped = 0;
    // Counts how often the skip message appears, starting each search one byte after the last hit.
    for (size_t at = log.lines().find("忽略返回结果中包含的无效记录"); at != std::string::npos;
         at = log.lines().find("忽略返回结果中包含的无效记录", at + 1))
        ++skipped;
    EXPECT_EQ(skipped, 9u);
    EXPECT_NE(log.lines().find("GetServerResult type: EST_envInfoColServer, id: 4, ip: 10.189.1.5, port: 7000"),
              std::string::npos);
}

TEST(OneKeySwitchRequest, ParseRefusesEmptyNullAndBrokenLists)
{
    // An empty text and null are refused quietly, while a list that breaks off and a top-level
    // array are logged as errors. The known address set below must survive all four.
    const struct {
        const char* json;
        bool syntax_error_logged;
    } cases[] = {
        {"", false},
        {"null\n", false},
        {"{\"ServiceInfo\":[", true},
        {"[1,2]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        conf config;
        config.loginSucc.uStateServerIP = kUserState;
        log_capture log;
        EXPECT_FALSE(parse(c.json, config));
        EXPECT_EQ(config.loginSucc.uStateServerIP, kUserState);
        EXPECT_EQ(log.lines().find("接收json serviceInfoList参数异常") != std::string::npos, c.syntax_error_logged);
    }
}

// An element of an unknown kind is logged but stored nowhere; a list without the member reads nothing.
TEST(OneKeySwitchRequest, ParseOfUnknownKindsChangesNothing)
{
    // Two default-built configurations: c takes the answers, and before stays untouched as the
    // reference.
    conf c;
    conf before;
    EXPECT_TRUE(parse(R"({"ServiceInfo":[{"id":3,"ip":"84000010","port":9,"type":1}]})", c));
    EXPECT_TRUE(parse(R"({"Other":1})", c));
    for (const int32_t kind : {3, 4, 11, 15, 205}) {
        switchable_server now{}, then{};
        find_switchable_server(c, kind, now);
        find_switchable_server(before, kind, then);
        // Compares the values behind the pointers; the pointers themselves differ, because they
        // lead into two configurations.
        EXPECT_EQ(*now.ip, *then.ip);
        EXPECT_EQ(*now.port, *then.port);
        EXPECT_EQ(*now.id, *then.id);
    }
}

} // namespace
