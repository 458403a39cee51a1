/*
 * Checks the six route selection messages of class 59 against handwritten bytes. node() and
 * measurement() build the parts, three_nodes() and expect_nodes() serve the node lists, and the
 * tests compare both directions of coding. In contrast to messages with an optional tail, these
 * must arrive complete: the cuts tried include ends of whole fields and whole list entries, and
 * they are malformed too. Numbers travel in little-endian order, while addresses and ports are
 * kept and sent in network order.
 */
#include "service/protocol/route_select_messages.h"

#include "service/protocol/message_bytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Takes ports in host order and stores them in network order, as inet_addr does for the address.
// Tests can then write 5000 and still match the bytes 13 88.
quorvex::route_node node(int32_t id, int32_t type, const char* ip, uint16_t main_port, uint16_t test_port)
{
    quorvex::route_node n;
    n.id = id;
    n.Type = type;
    n.ip = inet_addr(ip);
    n.MainPort = htons(main_port);
    n.TestPort = htons(test_port);
    return n;
}

// Leaves the remaining fields as constructed. They account for the zero bytes inside each entry of
// kRouteSelect.
quorvex::route_measurement measurement(int32_t id, int32_t type, double loss, int32_t delay)
{
    quorvex::route_measurement m;
    m.id = id;
    m.Type = type;
    m.lossRate = loss;
    m.meanDelay = delay;
    return m;
}

// class 59, type 810: invoke id 1234, "c9", no gateway, two entries in ascending node id: node 3
// (type 1, loss 0.7, 11 ms) and node 7 (type 2, loss 1.0, 0 ms).
const std::string kRouteSelect = std::string(
    "\x3B\0\0\0" "\x2A\x03\0\0"
    "\xD2\x04\0\0" "c9\0" "\0\0\0\0"
    "\x02\0\0\0"
    "\x03\0\0\0" "\0\0\0\0" "\x03\0\0\0" "\x01\0\0\0" "\x66\x66\x66\x66\x66\x66\xE6\x3F" "\x0B\0\0\0"
    "\0\0\0\0\0\0\0\0"
    "\x07\0\0\0" "\0\0\0\0" "\x07\0\0\0" "\x02\0\0\0" "\0\0\0\0\0\0\xF0\x3F" "\0\0\0\0" "\0\0\0\0\0\0\0\0",
    95);

// class 59, type 811: invoke id 1234, nodes 1 (type 1, 10.0.0.1, 5000/5001) and 2 (type 2,
// 10.0.0.2, 6000/6001).
const std::string kRouteSelectConf = std::string(
    "\x3B\0\0\0" "\x2B\x03\0\0"
    "\xD2\x04\0\0" "\x02\0\0\0"
    "\x01\0\0\0" "\x01\0\0\0" "\x0A\0\0\x01" "\x13\x88" "\x13\x89"
    "\x02\0\0\0" "\x02\0\0\0" "\x0A\0\0\x02" "\x17\x70" "\x17\x71",
    48);

// class 59, type 812: invoke id 1234, no call id, to gateway 10.0.0.9:7000, three nodes.
const std::string kRouteRequest = std::string(
    "\x3B\0\0\0" "\x2C\x03\0\0"
    "\xD2\x04\0\0" "\0" "\x02\0\0\0" "\x0A\0\0\x09" "\x1B\x58"
    "\x03\0\0\0"
    "\x01\0\0\0" "\x01\0\0\0" "\x0A\0\0\x01" "\x13\x88" "\x13\x89"
    "\x02\0\0\0" "\x02\0\0\0" "\x0A\0\0\x02" "\x17\x70" "\x17\x71"
    "\x05\0\0\0" "\x01\0\0\0" "\x0A\0\0\x05" "\x00\x50" "\x00\x51",
    75);

// class 59, type 813: invoke id 1234, success, channel 77, relay port 40000.
const std::string kRouteRequestConf = std::string(
    "\x3B\0\0\0" "\x2D\x03\0\0" "\xD2\x04\0\0" "\x01\0\0\0" "\x4D\0\0\0" "\x9C\x40", 22);

// The same nodes, in the same order, as the list inside kRouteRequest, so it serves as input for
// encoding and as the expected result of decoding.
std::vector<quorvex::route_node> three_nodes()
{
    return {node(1, 1, "10.0.0.1", 5000, 5001), node(2, 2, "10.0.0.2", 6000, 6001), node(5, 1, "10.0.0.5", 80, 81)};
}

// The size assertion ends this helper early, which keeps want[i] in range. It does not end the
// calling test, which goes on to its next check.
void expect_nodes(const std::vector<quorvex::route_node>& got, const std::vector<quorvex::route_node>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].Type, want[i].Type);
        EXPECT_EQ(got[i].ip, want[i].ip);
        EXPECT_EQ(got[i].MainPort, want[i].MainPort);
        EXPECT_EQ(got[i].TestPort, want[i].TestPort);
    }
}

}  // namespace

TEST(RouteSelectMessages, EncodedSizes)
{
    struct size_case {
        const char* name;
        int32_t size;
        int32_t expected;
    };
    // A route node takes 16 bytes (two 4-byte numbers, a 4-byte address and two 2-byte ports) and
    // a measurement entry 36, including its 4-byte key. Three nodes therefore make 27 + 48 = 75.
    // The empty AgentReport has 17 because its text always brings a NUL along.
    const size_case cases[] = {
        {"RouteSelect", sized<SIPCCMsg_RouteSelect_RouteSelect>([](auto&) {}), 21},
        {"RouteSelect, call id and one entry",
         sized<SIPCCMsg_RouteSelect_RouteSelect>([](auto& m) {
             m.CallId = "abc";
             m.measurements[1] = measurement(1, 1, 0.0, 5);
         }),
         21 + 3 + 36},
        {"RouteSelectConf", sized<SIPCCMsg_RouteSelect_RouteSelectConf>([](auto&) {}), 16},
        {"RouteSelectConf, two nodes",
         sized<SIPCCMsg_RouteSelect_RouteSelectConf>([](auto& m) { m.nodes.resize(2); }), 16 + 32},
        {"RouteRequest", sized<SIPCCMsg_RouteSelect_RouteRequest>([](auto&) {}), 27},
        {"RouteRequest, three nodes", sized<SIPCCMsg_RouteSelect_RouteRequest>([](auto& m) { m.nodes = three_nodes(); }),
         75},
        {"RouteRequestConf", sized<SIPCCMsg_RouteSelect_RouteRequestConf>([](auto&) {}), 22},
        {"RouteStop", sized<SIPCCMsg_RouteSelect_RouteStop>([](auto&) {}), 20},
        {"RouteStop, one node", sized<SIPCCMsg_RouteSelect_RouteStop>([](auto& m) { m.nodes.resize(1); }), 36},
        {"AgentReport", sized<SIPCCMsg_RouteSelect_AgentReport>([](auto&) {}), 17},
        {"AgentReport, text and two ids",
         sized<SIPCCMsg_RouteSelect_AgentReport>([](auto& m) {
             m.reportText = "agent1";
             m.routeSelectNodeID = {4, 9};
         }),
         17 + 6 + 8},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size, c.expected);
    }
}

TEST(RouteSelectMessages, RouteSelectEncodesEntriesInNodeIdOrder)
{
    SIPCCMsg_RouteSelect_RouteSelect m;
    m.InvokeId = 1234;
    m.CallId = "c9";
    // Node 7 goes in before node 3, but the bytes must list 3 first. The output order comes from
    // the keys and not from the order of insertion.
    m.measurements[7] = measurement(7, 2, 1.0, 0);
    m.measurements[3] = measurement(3, 1, 0.7, 11);
    EXPECT_EQ(encoded(m), kRouteSelect);

    SIPCCMsg_RouteSelect_RouteSelect back;
    ASSERT_TRUE(decode_exact(back, kRouteSelect, kRouteSelect.size()));
    EXPECT_EQ(back.InvokeId, 1234);
    EXPECT_EQ(back.CallId, "c9");
    // Must come before the lookups below, since operator[] on a map would quietly create a missing
    // entry and hide its absence.
    ASSERT_EQ(back.measurements.size(), 2u);
    EXPECT_DOUBLE_EQ(back.measurements[3].lossRate, 0.7);
    EXPECT_EQ(back.measurements[3].meanDelay, 11);
    EXPECT_EQ(encoded(back), kRouteSelect);

    // 23 ends right after the count and 59 exactly between the two entries. Both are refused,
    // because the count promises two.
    expect_malformed_cuts(SIPCCMsg_RouteSelect_RouteSelect(), kRouteSelect, {8, 11, 14, 18, 22, 23, 58, 59, 94});
}

TEST(RouteSelectMessages, RouteSelectKeepsTheLaterEntryOfARepeatedNodeId)
{
    std::string bytes = kRouteSelect;
    // Byte 59 begins the second entry, after 23 bytes of leading fields and one entry of 36. Only
    // the key changes; the id inside the entry stays 7, so the checks below can tell which entry
    // survived and that the key alone decides its place.
    bytes[59] = '\x03';  // the second entry's key: node 3 again
    SIPCCMsg_RouteSelect_RouteSelect m;
    ASSERT_TRUE(decode_exact(m, bytes, bytes.size()));
    ASSERT_EQ(m.measurements.size(), 1u);
    EXPECT_EQ(m.measurements[3].id, 7);
    EXPECT_DOUBLE_EQ(m.measurements[3].lossRate, 1.0);
}

TEST(RouteSelectMessages, RouteSelectConfCarriesTheChosenNodes)
{
    SIPCCMsg_RouteSelect_RouteSelectConf m;
    ASSERT_TRUE(decode_exact(m, kRouteSelectConf, kRouteSelectConf.size()));
    EXPECT_EQ(m.InvokeId, 1234);
    expect_nodes(m.nodes, {node(1, 1, "10.0.0.1", 5000, 5001), node(2, 2, "10.0.0.2", 6000, 6001)});
    EXPECT_EQ(encoded(m), kRouteSelectConf);

    // 16 ends after the count with no nodes, and 32 after the first of two. A complete node does
    // not make up for the missing one.
    expect_malformed_cuts(SIPCCMsg_RouteSelect_RouteSelectConf(), kRouteSelectConf, {8, 12, 15, 16, 31, 32, 47});
}

TEST(RouteSelectMessages, NodeCountsOfZeroOrLessAreEmptyAndLargerOnesMalformed)
{
    struct count_case {
        const char* count;
        bool decodes;
    };
    // The counts are signed and little-endian: the second is -1 and the third the lowest int32_t.
    // The last, 2147483647, would overflow a 32-bit product with the node size of 16, so a bounds
    // check has to be done without that product.
    const count_case cases[] = {
        {"\0\0\0\0", true},
        {"\xFF\xFF\xFF\xFF", true},
        {"\0\0\0\x80", true},
        {"\x03\0\0\0", false},  // more nodes than the bytes hold
        {"\xFF\xFF\xFF\x7F", false},
    };
    for (const count_case& c : cases) {
        // The explicit length of 4 is needed because the counts contain NUL bytes, at which a
        // plain C string would end.
        std::string bytes = kRouteSelectConf.substr(0, 12) + std::string(c.count, 4);
        // The refused counts are followed by the original two nodes, 32 bytes, so a count of 3 is
        // just one node too many. The accepted ones have nothing after the count.
        if (!c.decodes) bytes += kRouteSelectConf.substr(16);
        SCOPED_TRACE(bytes.size());
        SIPCCMsg_RouteSelect_RouteSelectConf m;
        EXPECT_EQ(decode_exact(m, bytes, bytes.size()), c.decodes);
        if (c.decodes) {
            EXPECT_TRUE(m.nodes.empty());
        }
    }
}

// The call id follows InvokeId directly, ahead of DestType. It is left empty here and still takes
// one NUL at byte 12, which moves all later fields by one.
TEST(RouteSelectMessages, RouteRequestPutsTheCallIdSecond)
{
    SIPCCMsg_RouteSelect_RouteRequest m;
    m.InvokeId = 1234;
    m.DestType = SIPCCMsg_RouteSelect_RouteRequest::kToGateway;
    m.GwIp = inet_addr("10.0.0.9");
    m.GwPort = htons(7000);
    m.nodes = three_nodes();
    EXPECT_EQ(m.EncodedLength(), 75);
    EXPECT_EQ(encoded(m), kRouteRequest);

    SIPCCMsg_RouteSelect_RouteRequest back;
    ASSERT_TRUE(decode_exact(back, kRouteRequest, kRouteRequest.size()));
    EXPECT_EQ(back.DestType, 2);
    EXPECT_EQ(back.GwPort, htons(7000));
    expect_nodes(back.nodes, three_nodes());

    // 13, 17, 21, 23 and 27 all lie between whole fields, yet none is a permitted end. The last,
    // 74, lacks one byte of the final node's test port.
    expect_malformed_cuts(SIPCCMsg_RouteSelect_RouteRequest(), kRouteRequest, {12, 13, 17, 21, 23, 27, 74});
}

TEST(RouteSelectMessages, RouteRequestConfIsFixedLength)
{
    SIPCCMsg_RouteSelect_RouteRequestConf m;
    ASSERT_TRUE(decode_exact(m, kRouteRequestConf, kRouteRequestConf.size()));
    EXPECT_EQ(m.InvokeId, 1234);
    EXPECT_EQ(m.Succ, 1);
    EXPECT_EQ(m.ChannelId, 77);
    // Port is held in network order, so it is converted before the comparison.
    EXPECT_EQ(ntohs(m.Port), 40000);
    EXPECT_EQ(encoded(m), kRouteRequestConf);

    // 12, 16 and 20 end after InvokeId, Succ and ChannelId in turn. Having no list, the message is
    // always 22 bytes, and anything shorter fails.
    expect_malformed_cuts(SIPCCMsg_RouteSelect_RouteRequestConf(), kRouteRequestConf, {8, 12, 16, 20, 21});
}

TEST(RouteSelectMessages, RouteStopCarriesTheChannelsNodes)
{
    SIPCCMsg_RouteSelect_RouteStop m;
    m.InvokeId = 1234;
    m.ChannelId = 77;
    m.nodes = {node(2, 2, "10.0.0.2", 6000, 6001)};
    const std::string bytes("\x3B\0\0\0" "\x2E\x03\0\0" "\xD2\x04\0\0" "\x4D\0\0\0" "\x01\0\0\0"
                            "\x02\0\0\0" "\x02\0\0\0" "\x0A\0\0\x02" "\x17\x70" "\x17\x71",
                            36);
    EXPECT_EQ(encoded(m), bytes);
    // 16 comes before the node count, 19 inside it, 20 before the announced node and 35 one byte
    // short of that node's end.
    expect_malformed_cuts(SIPCCMsg_RouteSelect_RouteStop(), bytes, {16, 19, 20, 35});
}

TEST(RouteSelectMessages, AgentReportTextAlwaysCarriesItsNul)
{
    SIPCCMsg_RouteSelect_AgentReport empty;
    // An empty text is sent as length 1 and a NUL, never as length 0, though the decoder accepts
    // length 0 as well. The 4 bytes after it are the count of ids.
    EXPECT_EQ(encoded(empty), std::string("\x3B\0\0\0" "\x58\x03\0\0" "\x01\0\0\0" "\0" "\0\0\0\0", 17));

    SIPCCMsg_RouteSelect_AgentReport m;
    m.reportText = "agent1";
    m.routeSelectNodeID = {4, 9};
    const std::string bytes("\x3B\0\0\0" "\x58\x03\0\0" "\x07\0\0\0" "agent1\0" "\x02\0\0\0" "\x04\0\0\0" "\x09\0\0\0",
                            31);
    EXPECT_EQ(encoded(m), bytes);

    SIPCCMsg_RouteSelect_AgentReport back;
    ASSERT_TRUE(decode_exact(back, bytes, bytes.size()));
    EXPECT_EQ(back.reportText, "agent1");
    EXPECT_EQ(back.routeSelectNodeID, (std::vector<int32_t>{4, 9}));
    // 12 ends after the text's length, 19 after its NUL, and 23 after the count of two ids. Each
    // announces more than follows and is refused.
    expect_malformed_cuts(SIPCCMsg_RouteSelect_AgentReport(), bytes, {11, 12, 18, 19, 22, 23, 30});
}

// The text ends at its first NUL, but the reader must move on by the block's full length. Stopping
// after "ab" would take "cd" and the next two bytes as the count, giving 91235 in place of 1.
TEST(RouteSelectMessages, AgentReportFindsTheCountWhereTheLengthSays)
{
    struct text_case {
        std::string block;  // length and bytes
        const char* text;
    };
    const text_case cases[] = {
        {std::string("\x05\0\0\0" "ab\0cd", 9), "ab"},  // the NUL ahead of the length's end
        {std::string("\x04\0\0\0" "abcd", 8), "abcd"},  // no NUL inside the length
        {std::string("\0\0\0\0", 4), ""},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.text);
        // After the block come a count of 1 and the id 42, which are read correctly only if the
        // whole block was passed over.
        const std::string bytes = std::string("\x3B\0\0\0" "\x58\x03\0\0", 8) + c.block + std::string("\x01\0\0\0" "\x2A\0\0\0", 8);
        SIPCCMsg_RouteSelect_AgentReport m;
        ASSERT_TRUE(decode_exact(m, bytes, bytes.size()));
        EXPECT_EQ(m.reportText, c.text);
        EXPECT_EQ(m.routeSelectNodeID, std::vector<int32_t>{42});
    }
}

TEST(RouteSelectMessages, NoneIsDumped)
{
    SIPCCMsg_RouteSelect_RouteSelect select;
    // A filled field shows that the empty dump does not merely come from an empty message.
    select.CallId = "c9";
    const SIPCCMsg_RouteSelect_RouteSelectConf select_conf;
    const SIPCCMsg_RouteSelect_RouteRequest request;
    const SIPCCMsg_RouteSelect_RouteRequestConf request_conf;
    const SIPCCMsg_RouteSelect_RouteStop stop;
    const SIPCCMsg_RouteSelect_AgentReport report;
    const SIPCCMessage* messages[] = {&select, &select_conf, &request, &request_conf, &stop, &report};
    for (const SIPCCMessage* m : messages) EXPECT_EQ(m->Dump(), "");
}
