/*
 * Checks the functions that build and send the session's requests: which way each message goes
 * out, its class and type numbers, and for some of them the exact bytes or fields. A table lists
 * the builders with the way expected of them. Those that use a transaction are checked against a
 * recording_transaction, which keeps its calls in order; those that send directly go over a
 * loopback transport to a server_peer. Later tests decode the recorded bytes or compare them with
 * hand-written hex, which fixes the wire format.
 */
#include "service/session/requests.h"

#include "service/protocol/IPCCMsgExchanger.h"
#include "service/session/session_peers.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using namespace quorvex;
using session_test::recording_transaction;
using session_test::server_peer;

// Address and port are in network byte order, as the builders take them. Nothing is really sent
// here: only the recording transaction gets this destination.
const uint32_t kDest = inet_addr("10.1.2.3");
const uint16_t kDestPort = htons(13000);
// Filler for text arguments whose content does not matter to the table test.
const std::string kText = "x";
const MediaInfoList kMedia;

// Turns pairs of hex digits into bytes, so "0700" gives the two bytes 7 and 0. A single digit left
// at the end is ignored, and each pair must start with a valid hex digit, or std::stoi throws.
std::string hex_bytes(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Reads four bytes as a little-endian number: 42 00 00 00 gives 66. The caller must make sure that
// four bytes are there from at onwards.
int32_t le32_at(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    // The cast to uint8_t matters for bytes of 0x80 and above. Type 154 is stored as 9a 00 00 00,
    // and a signed 0x9a would fill the upper bits with ones.
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    return static_cast<int32_t>(v);
}

// The three ways out. With pending, the transaction is told to expect an answer and then sends;
// with through, it only sends; with direct, the message goes out on a transport and no transaction
// is touched.
enum class road { pending, through, direct };

// One row of the table: the builder's expected road and message numbers, and a call that runs it.
struct builder_case {
    const char* name;
    road expected;
    int32_t msg_class;
    int32_t msg_type;
    // Sends with the given destination, using the transaction or the transport its road needs.
    std::function<void(uint32_t, uint16_t, const transaction_ptr&, const transport_ptr&)> send;
};

// Each row wraps its builder in a lambda of the same shape, and leaves unnamed the transaction or
// transport that it does not use. A new builder needs one row here to be covered by the table
// test.
std::vector<builder_case> builder_cases()
{
    // Some number pairs occur more than once. Four rows share 7, 66, and two rows each share 7,
    // 134, then 24, 260, then 7, 176. The last two pairs differ in their road: 7, 176 goes out
    // once as pending and once directly. The table checks only road, numbers and destination, so
    // what tells builders with equal numbers apart has to be tested by content, as
    // StateRequestFlags does.
    return {
        {"area query", road::pending, 40, 491,
         [](auto ip, auto port, auto& t, auto&) {
             send_area_query(ip, port, t, kText, kText, 1, kText, kText, kText);
         }},
        {"agent query state", road::pending, 7, 66,
         [](auto ip, auto port, auto& t, auto&) { send_agent_query_state(ip, port, t, kText, 4, 1, 0, 0, kText); }},
        {"agent state", road::pending, 7, 66,
         [](auto ip, auto port, auto& t, auto&) { request_agent_state(ip, port, t, kText, 4, true); }},
        {"park state", road::pending, 7, 66,
         [](auto ip, auto port, auto& t, auto&) { request_park_state(ip, port, t, kText, 2, kText); }},
        {"conference host state", road::pending, 7, 66,
         [](auto ip, auto port, auto& t, auto&) { request_conference_host_state(ip, port, t, kText, false); }},
        {"query gateway", road::pending, 7, 154,
         [](auto ip, auto port, auto& t, auto&) { send_query_gw(ip, port, t, SIPCCMsg_Client_QueryGW()); }},
        {"make call", road::pending, 7, 68,
         [](auto ip, auto port, auto& t, auto&) {
             // A default-built record is enough here; RecordArgumentsCopyOnlyTheNamedFields looks
             // at which fields are taken from it.
             send_agent_make_call(ip, port, t, SIPCCMsg_Client_AgentMakeCall());
         }},
        {"make call 2", road::pending, 7, 240,
         [](auto ip, auto port, auto& t, auto&) {
             send_agent_make_call2(ip, port, t, SIPCCMsg_Client_AgentMakeCall2());
         }},
        {"data trans start", road::pending, 27, 341,
         [](auto ip, auto port, auto& t, auto&) { send_data_trans_start(ip, port, t, kText, 1, 2); }},
        {"login to text", road::pending, 7, 176,
         [](auto ip, auto port, auto& t, auto&) { send_login_to_text(ip, port, t, kText); }},
        {"hang up", road::pending, 7, 10,
         [](auto ip, auto port, auto& t, auto&) { send_agent_hangup_call(ip, port, t, kText, kText, 1, true, kText); }},
        {"hold", road::pending, 7, 105,
         [](auto ip, auto port, auto& t, auto&) { send_agent_hold_call(ip, port, t, kText, kText); }},
        {"unhold", road::through, 7, 106,
         [](auto ip, auto port, auto& t, auto&) { send_agent_unhold_call(ip, port, t, kText); }},
        {"before transfer", road::through, 7, 221,
         [](auto ip, auto port, auto& t, auto&) { send_before_transfer(ip, port, t, 1, kText, kText, kText); }},
        {"transfer", road::through, 7, 134,
         [](auto ip, auto port, auto& t, auto&) { send_transfer_call(ip, port, t, SIPCCMsg_Client_TransferCall()); }},
        {"transfer to IVR", road::through, 7, 134,
         [](auto ip, auto port, auto& t, auto&) {
             // Sends the same message numbers as the plain transfer, but takes single values where
             // that one takes a record.
             send_transfer_call_to_ivr(ip, port, t, 1, 2, kText, true, false, kText, kText, kText);
         }},
        {"test net", road::pending, 7, 155,
         [](auto ip, auto port, auto& t, auto&) { send_agent_test_net(ip, port, t, kText); }},
        {"media request", road::through, 7, 12,
         [](auto ip, auto port, auto& t, auto&) { send_media_request(ip, port, t, 0, 1, kText, kText, kText, 1, 2); }},
        {"transmit request", road::pending, 11, 57,
         [](auto ip, auto port, auto& t, auto&) {
             send_transmit_request(ip, port, t, SIPCCMsg_Trans_TransmitRequest());
         }},
        {"extension look-up", road::pending, 24, 260,
         [](auto ip, auto port, auto& t, auto&) { send_ext_no_info(ip, port, t, kText, kText, kText, kText, kText); }},
        {"reload company", road::through, 24, 260,
         [](auto ip, auto port, auto& t, auto&) { send_reload_corp_info(ip, port, t, kText, kText); }},
        {"is agent logged in", road::pending, 16, 297,
         [](auto ip, auto port, auto& t, auto&) { send_is_agent_login(ip, port, t, kText, 1, kText, kText, kText); }},
        {"conference start", road::pending, 7, 690,
         [](auto ip, auto port, auto& t, auto&) {
             // The media list is empty, so this row covers a request without media entries.
             send_conference_start(ip, port, t, kText, kText, kText, 1, kText, kMedia);
         }},
        {"answer", road::pending, 7, 9,
         [](auto ip, auto port, auto& t, auto&) {
             send_agent_answer_call(ip, port, t, SIPCCMsg_Client_AgentAnswerCall());
         }},
        {"calling number release", road::pending, 7, 891,
         [](auto ip, auto port, auto& t, auto&) { send_calling_num_release(ip, port, t, kText, kText, kText); }},
        {"check and count", road::pending, 7, 866,
         [](auto ip, auto port, auto& t, auto&) {
             send_check_and_count_for_dail(ip, port, t, kText, kText, kText, 1, kText);
         }},
        {"dial result", road::through, 7, 868,
         [](auto ip, auto port, auto& t, auto&) { send_dail_result(ip, port, t, kText, kText, kText, true); }},
        {"version report", road::through, 7, 494,
         [](auto ip, auto port, auto& t, auto&) { send_query_now_version(ip, port, t, kText, kText, kText); }},
        {"login to text, no wait", road::direct, 7, 176,
         [](auto ip, auto port, auto&, auto& c) { send_login_to_text_nowait(ip, port, c, kText); }},
        {"text chat", road::direct, 7, 178,
         [](auto ip, auto port, auto&, auto& c) { send_text_chat(ip, port, c, kText, kText, kText); }},
        {"logout from text", road::direct, 7, 177,
         [](auto ip, auto port, auto&, auto& c) { send_logout_from_text(ip, port, c, kText); }},
        {"data trans stop", road::direct, 27, 343,
         [](auto ip, auto port, auto&, auto& c) { send_data_trans_stop(ip, port, c, 3); }},
        {"record query port", road::direct, 42, 502,
         [](auto ip, auto port, auto&, auto& c) { send_record_query_port(ip, port, c, kText, 1, kText, kMedia); }},
        {"record start", road::direct, 42, 504,
         [](auto ip, auto port, auto&, auto& c) {
             send_record_start(ip, port, c, SIPCCMsg_Record_AgentRecordStart());
         }},
        {"record stop", road::direct, 42, 505,
         [](auto ip, auto port, auto&, auto& c) { send_record_stop(ip, port, c, kText, 1, kText, kText); }},
        {"transmit stop", road::direct, 11, 59,
         [](auto ip, auto port, auto&, auto& c) { send_transmit_stop_request(ip, port, c, kText); }},
        {"depart agents", road::direct, 7, 160,
         [](auto ip, auto port, auto&, auto& c) { send_get_depart_agent_info(ip, port, c, 3, kText, kText, kText); }},
        {"conference end", road::direct, 7, 693,
         [](auto ip, auto port, auto&, auto& c) { send_conference_end(ip, port, c, kText, kText, kText, 1, kText); }},
        {"talking agents", road::direct, 7, 350,
         [](auto ip, auto port, auto&, auto& c) { send_get_talking_agent(ip, port, c, kText, kText); }},
        {"monitor request", road::pending, 7, 352,
         [](auto ip, auto port, auto& t, auto&) { send_monit_request(ip, port, t, 1, 2, kText, kText, kText); }},
        {"monitor answer", road::direct, 7, 353,
         [](auto ip, auto port, auto&, auto& c) {
             // The monitor request waits for an answer and is pending, while this answer to it
             // goes out directly.
             send_monit_request_conf(ip, port, c, SIPCCMsg_Client_MonitRequestConf());
         }},
        {"stop monitor", road::direct, 7, 356,
         [](auto ip, auto port, auto&, auto& c) { send_stop_monit(ip, port, c, kText, kText, kText, kText); }},
        {"LAN ports", road::direct, 7, 157,
         [](auto ip, auto port, auto&, auto& c) { send_lan_port_apprize(ip, port, c, 1, 2); }},
        {"test net answer", road::direct, 7, 156,
         [](auto ip, auto port, auto&, auto& c) { send_agent_test_net_conf(ip, port, c, kText); }},
        {"call received", road::direct, 7, 64,
         [](auto ip, auto port, auto&, auto& c) {
             send_agent_call_received(ip, port, c, SIPCCMsg_Client_AgentCallReceived());
         }},
        {"bound-phone dial", road::direct, 7, 300,
         [](auto ip, auto port, auto&, auto& c) { send_web_pstn_dial(ip, port, c, SIPCCMsg_Client_WebPSTNDial()); }},
        {"trans ready", road::direct, 7, 131,
         [](auto ip, auto port, auto&, auto& c) { send_trans_ready(ip, port, c, kText, kText); }},
        {"prepare transfer", road::direct, 7, 128,
         [](auto ip, auto port, auto&, auto& c) {
             send_prepare_transfer(ip, port, c, 1, 2, 3, 4, 5, kText, kText, kText);
         }},
        {"queue query", road::direct, 7, 65,
         [](auto ip, auto port, auto&, auto& c) { send_get_calling_queue_info(ip, port, c, kText, kText); }},
    };
}

// Every builder takes its road with its message and passes the destination on unchanged.
TEST(Requests, EachBuilderTakesItsRoadToTheGivenDestination)
{
    // Direct sends leave no trace in the transaction, so they need a real receiver. The peer and
    // the transport below serve all direct rows.
    server_peer peer;
    const transport_ptr own = transport_client::create(0, true, "own", link_scope::loopback);
    // Messages stay in the peer's inbox from row to row, so the expected number grows by one with
    // each direct row, and the newest message is the last in the list.
    size_t direct_count = 0;
    for (const builder_case& c : builder_cases()) {
        SCOPED_TRACE(c.name);
        // New for each row, so that the recorded calls belong to this builder alone.
        auto t = std::make_shared<recording_transaction>();
        const bool direct = c.expected == road::direct;
        // Only direct rows need an address that something listens on; for the others the fixed
        // destination is recorded and compared.
        c.send(direct ? peer.ip() : kDest, direct ? peer.port() : kDestPort, t, own);
        if (direct) {
            // The transaction was handed to the row as well; an empty record shows that the
            // builder went around it.
            EXPECT_TRUE(t->calls.empty());
            const auto arrived = peer.inbox.wait(++direct_count);
            ASSERT_EQ(arrived.size(), direct_count);
            EXPECT_EQ(arrived.back().msg_class, c.msg_class);
            EXPECT_EQ(arrived.back().msg_type, c.msg_type);
            continue;
        }
        // The order counts: the wait is registered before the message is sent, so an answer cannot
        // come before someone expects it.
        const std::vector<std::string> expected_calls = c.expected == road::pending
                                                            ? std::vector<std::string>{"pending", "send"}
                                                            : std::vector<std::string>{"send"};
        // Must hold before the loop below, which indexes calls by the expected length.
        ASSERT_EQ(t->calls.size(), expected_calls.size());
        for (size_t i = 0; i < expected_calls.size(); ++i) {
            EXPECT_EQ(t->calls[i].what, expected_calls[i]);
            // Checked for the registration as well as for the sending, since an answer is awaited
            // from the server that the request goes to.
            EXPECT_EQ(t->calls[i].ip, kDest);
            EXPECT_EQ(t->calls[i].port, kDestPort);
            EXPECT_FALSE(t->calls[i].direct);
            // A message starts with its class in bytes 0 to 3 and its type in bytes 4 to 7, both
            // little-endian.
            EXPECT_EQ(le32_at(t->calls[i].bytes, 0), c.msg_class);
            EXPECT_EQ(le32_at(t->calls[i].bytes, 4), c.msg_type);
        }
    }
}

TEST(Requests, InactiveTransactionRegistersAndSendsNothing)
{
    auto t = std::make_shared<recording_transaction>();
    // With the flag down, a builder of the pending road and one of the through road both leave the
    // record empty.
    t->active_flag = false;
    request_agent_state(kDest, kDestPort, t, "a1", 1, false);
    send_dail_result(kDest, kDestPort, t, "m", "a", "n", true);
    EXPECT_TRUE(t->calls.empty());
}

// Bytes checked by hand against the message tables: class, type, then the fields in wire order.
TEST(Requests, BytesOfStateQueueAndDialResultRequests)
{
    // Used by two requests in turn, with the record cleared in between.
    auto t = std::make_shared<recording_transaction>();
    // A block is a four-byte length that counts the closing zero, then the text and that zero:
    // "a1" gives 03000000 613100, and "lunch" gives length 6. An empty plain text is a single zero
    // byte. The state request is the second call, after the registration, hence at(1).
    request_park_state(kDest, kDestPort, t, "a1", 5, "lunch");
    // 7, 66; agentID block "a1"; state 3; PSTN 0; inner 0; reason id 5; reason block "lunch"; three empty texts.
    EXPECT_EQ(t->calls.at(1).bytes, hex_bytes("0700000042000000"
                                              "0300000061310003000000000005000000"
                                              "060000006c756e636800"
                                              "000000"));

    t->calls.clear();
    // This one has no registration, so its bytes are in the first call. Its three texts have no
    // length in front, only the closing zero, and 868 is 0x0364, written as 64 03 00 00.
    send_dail_result(kDest, kDestPort, t, "m", "a", "n", true);
    // 7, 868; managerID, agentID, callerNum; isEstablished 1.
    EXPECT_EQ(t->calls.at(0).bytes, hex_bytes("07000000640300006d0061006e0001"));

    // The queue query is sent directly, so its bytes are taken from what the peer received.
    server_peer peer;
    const transport_ptr own = transport_client::create(0, true, "own", link_scope::loopback);
    // The department text holds the separator that join_key_fields puts between fields. It must
    // arrive unchanged, with length 6 for five characters and the closing zero.
    send_get_calling_queue_info(peer.ip(), peer.port(), own, "c%^#g", "a1");
    const auto arrived = peer.inbox.wait(1);
    ASSERT_EQ(arrived.size(), 1u);
    // 7, 65; theDepartment block; userName block; empty agentState text.
    EXPECT_EQ(arrived[0].bytes, hex_bytes("0700000041000000"
                                          "0600000063255e236700"
                                          "03000000613100"
                                          "00"));
}

// Three builders fill the same message in different ways. For an agent state the last argument
// picks the flag: true sets bPSTNCall, false sets bInnerCall. A park state sets neither, fixes the
// state at 3 and carries the reason id. The conference host state fixes the state at 15 and uses
// the flag like the first.
TEST(Requests, StateRequestFlags)
{
    struct flag_case {
        std::function<void(const transaction_ptr&)> send;
        int32_t state;
        bool pstn;
        bool inner;
        int32_t reason_id;
    };
    // Each builder with a flag appears with both values, so that a swapped or constant flag is
    // noticed.
    const flag_case cases[] = {
        {[](auto& t) { request_agent_state(kDest, kDestPort, t, "a", 6, true); }, 6, true, false, 0},
        {[](auto& t) { request_agent_state(kDest, kDestPort, t, "a", 6, false); }, 6, false, true, 0},
        {[](auto& t) { request_park_state(kDest, kDestPort, t, "a", 9, "r"); }, 3, false, false, 9},
        {[](auto& t) { request_conference_host_state(kDest, kDestPort, t, "a", true); }, 15, true, false, 0},
        {[](auto& t) { request_conference_host_state(kDest, kDestPort, t, "a", false); }, 15, false, true, 0},
    };
    for (const flag_case& c : cases) {
        // New for each case, because at(1) below must be the send that belongs to this request.
        auto t = std::make_shared<recording_transaction>();
        c.send(t);
        // Decoded into a new message, so the values compared come from the bytes or from the
        // message's own defaults.
        SIPCCMsg_Client_AgentQueryState m;
        const std::string& bytes = t->calls.at(1).bytes;
        CIPCCMsgExchanger().Deserialize(bytes.data(), static_cast<int32_t>(bytes.size()), m);
        EXPECT_EQ(m.agentState, c.state);
        EXPECT_EQ(m.bPSTNCall, c.pstn);
        EXPECT_EQ(m.bInnerCall, c.inner);
        EXPECT_EQ(m.parkReasonID, c.reason_id);
    }
}

// Fields the request does not name keep the message's defaults, whatever the caller's record holds.
TEST(Requests, RecordArgumentsCopyOnlyTheNamedFields)
{
    auto t = std::make_shared<recording_transaction>();
    // Filled with one field that the request takes over and three that it must not pass on.
    SIPCCMsg_Client_AgentMakeCall fields;
    fields.calledNum = "13800000000";
    fields.userLinePort = htons(5060); // the request always sends 0
    fields.toAcdOrUserState = 7;       // not a field of the request
    fields.outdialPrefixNo = "9";      // not a field of the request
    send_agent_make_call(kDest, kDestPort, t, fields);
    SIPCCMsg_Client_AgentMakeCall sent;
    const std::string& bytes = t->calls.at(1).bytes;
    CIPCCMsgExchanger().Deserialize(bytes.data(), static_cast<int32_t>(bytes.size()), sent);
    EXPECT_EQ(sent.calledNum, "13800000000");
    EXPECT_EQ(sent.userLinePort, 0);
    // Compared with a fresh message instead of a number, so the test holds whatever the default
    // is.
    EXPECT_EQ(sent.toAcdOrUserState, SIPCCMsg_Client_AgentMakeCall().toAcdOrUserState);
    // The caller's "9" must not get through; the field is still empty after the round trip.
    EXPECT_EQ(sent.outdialPrefixNo, "");
}

// Without version marks in the program folder the three versions are empty, the caller's texts follow.
TEST(Requests, VersionReportCarriesFileVersionsThenTheCallersTexts)
{
    auto t = std::make_shared<recording_transaction>();
    send_query_now_version(kDest, kDestPort, t, "agent7", "m1", "2026-12-14 08:00:00");
    // 494 is 0x01ee, written as ee 01 00 00, and the three zero bytes after it are the three empty
    // versions. The closing zero of each later text is added by hand, because joining a literal to
    // a string leaves it out.
    EXPECT_EQ(t->calls.at(0).bytes, hex_bytes("07000000ee010000000000") + "agent7" + std::string(1, '\0') + "m1" +
                                        std::string(1, '\0') + "2026-12-14 08:00:00" + std::string(1, '\0'));
}

// Each text is followed by the separator, even when it is empty, so a field keeps its place
// whatever the others hold. The number comes last, in decimal and with its sign, with no separator
// after it.
TEST(Requests, KeyFieldsJoin)
{
    EXPECT_EQ(join_key_fields("a", "b", "", 7), "a%^#b%^#%^#7");
    EXPECT_EQ(join_key_fields("", "", "", -1), "%^#%^#%^#-1");
}

} // namespace
