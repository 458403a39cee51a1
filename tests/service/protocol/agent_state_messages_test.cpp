/*
 * Checks the agent-state and queue messages for layout, stop points, length limits, defaults and
 * dump texts. Expected bytes come from row tables that pair each field's sample encoding with the
 * encoding of its default, and a golden message filled with the same sample values must encode to
 * the joined rows. The cut checks decode those rows at many lengths and compare the unread fields
 * with the default column. Blocks have a 4-byte length and are optional strings in the members;
 * plain texts end in a NUL and are empty by default.
 */
#include "service/protocol/agent_state_messages.h"

#include "call_state_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>
#include <vector>

using namespace call_state_test;

namespace {

// Columns are the label, the bytes of the golden message, the bytes of a default message, and true
// where the message may end after that row. So parkReasonID and parkReason come as a pair: ending
// between them is malformed. The rows must stay in wire order.
std::vector<wire_row> query_state_rows()
{
    return {
        {"class and type", le32(7) + le32(66), le32(7) + le32(66)},
        {"agentID", blk("agent7"), blk("")},
        {"agentState", le32(3), le32(0)},
        {"bPSTNCall", flag(false), flag(false)},
        {"bInnerCall", flag(true), flag(false), true},
        {"parkReasonID", le32(2), le32(0xFFFFFFFF)},
        {"parkReason", blk("lunch"), blk(""), true},
        {"comSymbol", str("cs"), str("")},
        {"newAgentPhoneNo", str("800"), str(""), true},
        {"extraText1", str("x"), str("")},
    };
}

// Same values as the second column of query_state_rows; a change to one needs the same change in
// the other.
SIPCCMsg_Client_AgentQueryState golden_query_state()
{
    SIPCCMsg_Client_AgentQueryState m;
    m.agentID = "agent7";
    m.agentState = 3;
    m.bPSTNCall = false;
    m.bInnerCall = true;
    m.parkReasonID = 2;
    m.parkReason = "lunch";
    m.comSymbol = "cs";
    m.newAgentPhoneNo = "800";
    m.extraText1 = "x";
    return m;
}

std::vector<wire_row> query_state_conf_rows()
{
    // The first possible end is after additionalInfo, so state, result and text are a fixed part
    // of the answer, while callTransID and handleId may each be missing.
    return {
        {"class and type", le32(2) + le32(63), le32(2) + le32(63)},
        {"agentState", le32(1), le32(0)},
        {"bQuerySucess", flag(true), flag(false)},
        {"additionalInfo", blk("ok"), blk(""), true},
        {"callTransID", str("t1"), str(""), true},
        {"handleId", str("h1"), str("")},
    };
}

SIPCCMsg_ACD_AgentQueryStateConf golden_query_state_conf()
{
    SIPCCMsg_ACD_AgentQueryStateConf m;
    m.agentState = 1;
    m.bQuerySucess = true;
    m.additionalInfo = "ok";
    m.callTransID = "t1";
    m.handleId = "h1";
    return m;
}

// Overwrites the little-endian int32 at offset.
void patch_le32(std::string& bytes, size_t offset, uint32_t v) { bytes.replace(offset, 4, le32(v)); }

}  // namespace

TEST(AgentQueryState, RequestAndAnswerEncodeToTheHandWrittenBytes)
{
    // The first row holds class and type, which the golden messages get from their constructors
    // and not from the test.
    EXPECT_EQ(encode(golden_query_state()), join(query_state_rows(), query_state_rows().size()));
    EXPECT_EQ(encode(golden_query_state_conf()), join(query_state_conf_rows(), query_state_conf_rows().size()));
}

TEST(AgentQueryState, DecodingStopsOnlyAtTheStopPoints)
{
    {
        SCOPED_TRACE("SIPCCMsg_Client_AgentQueryState");
        check_every_cut<SIPCCMsg_Client_AgentQueryState>(query_state_rows());
    }
    {
        SCOPED_TRACE("SIPCCMsg_ACD_AgentQueryStateConf");
        check_every_cut<SIPCCMsg_ACD_AgentQueryStateConf>(query_state_conf_rows());
    }
}

// A block length that reaches past the message is a broken message: decoding reports it and what
// was not read keeps its default.
TEST(AgentQueryState, OverlongBlockLengthsAreMalformed)
{
    std::string bytes = join(query_state_rows(), query_state_rows().size());
    // Offset 8 is the block's length field, right behind class and type. The message has 48 bytes,
    // and the patched length claims 48 where 36 are left.
    patch_le32(bytes, 8, static_cast<uint32_t>(bytes.size()));  // agentID as long as the message
    SIPCCMsg_Client_AgentQueryState m;
    EXPECT_FALSE(decode_cut(m, bytes, bytes.size()));
    EXPECT_EQ(m.agentID, std::nullopt);
    // The failure comes at the first field after the header, so the later ones must still show
    // their defaults, including -1 for parkReasonID.
    EXPECT_EQ(m.agentState, 0);
    EXPECT_EQ(m.parkReasonID, -1);
    EXPECT_EQ(m.parkReason, std::nullopt);
    // Joining the two texts checks both at once: the sum is empty only if each of them is.
    EXPECT_EQ(m.comSymbol + m.newAgentPhoneNo, "");

    bytes = join(query_state_rows(), query_state_rows().size());
    // Skips class and type (8), the agentID block (11), agentState (4), two flags (1 each) and
    // parkReasonID (4), which gives offset 29. A field added before parkReason must be added to
    // this sum.
    const size_t park_reason_at = 8 + blk("agent7").size() + 4 + 1 + 1 + 4;
    patch_le32(bytes, park_reason_at, static_cast<uint32_t>(bytes.size()));
    SIPCCMsg_Client_AgentQueryState n;
    EXPECT_FALSE(decode_cut(n, bytes, bytes.size()));
    // Fields read before the broken length keep their decoded values even though the decode
    // returns false, so a caller has to look at the result and not at the members.
    EXPECT_EQ(n.parkReasonID, 2);
    EXPECT_EQ(n.parkReason, std::nullopt);
    EXPECT_EQ(n.comSymbol + n.newAgentPhoneNo, "");
}

TEST(AgentQueryState, ReleaseBuffersResetsTheStateToo)
{
    SIPCCMsg_Client_AgentQueryState request = golden_query_state();
    // Empties the blocks and sets agentState to 0, but parkReasonID stays 2 and does not go back
    // to -1. The answer below behaves alike: block, state and result are reset, callTransID is
    // kept.
    request.ReleaseBuffers();
    EXPECT_EQ(request.agentID, std::nullopt);
    EXPECT_EQ(request.parkReason, std::nullopt);
    EXPECT_EQ(request.agentState, 0);
    EXPECT_EQ(request.parkReasonID, 2);

    SIPCCMsg_ACD_AgentQueryStateConf answer = golden_query_state_conf();
    answer.ReleaseBuffers();
    EXPECT_EQ(answer.get_additional_info(), "");
    EXPECT_EQ(answer.agentState, 0);
    EXPECT_FALSE(answer.bQuerySucess);
    EXPECT_EQ(answer.callTransID, "t1");
}

TEST(AgentQueryState, DumpsPrintTheStateNameInBrackets)
{
    // agentState prints as a name in brackets and without the space after the equals sign.
    // parkReason comes last, out of wire order, and extraText1 is not printed.
    EXPECT_EQ(golden_query_state().Dump(),
              "SIPCCMsg_Client_AgentQueryState\n"
              "agentID         = agent7\n"
              "agentState      =【小休】\n"
              "bPSTNCall       = 0\n"
              "bInnerCall      = 1\n"
              "parkReasonID    = 2\n"
              "comSymbol       = cs\n"
              "newAgentPhoneNo = 800\n"
              "parkReason      = lunch");
    EXPECT_EQ(golden_query_state_conf().Dump(),
              "SIPCCMsg_ACD_AgentQueryStateConf\n"
              "agentState   =【等待】\n"
              "bQuerySucess = 1\n"
              "callTransID  = t1\n"
              "handleId     = h1\n"
              "additionalInfo=ok");

    SIPCCMsg_ACD_SetClientAgentState set;
    set.agentState = 4;
    set.gwAgentLine = "L1";
    set.gwUserLine = "L2";
    set.transedAgentID = "agent8";
    set.transedGwAgentLine = "L3";
    // Addresses and ports are held in network order; the dump turns 5061 back into host order.
    set.gwAgentLineIp = inet_addr("10.4.0.1");
    set.gwAgentLinePort = htons(5061);
    set.gwUserLineIp = inet_addr("10.4.0.2");
    set.gwUserLinePort = htons(5062);
    set.operType = 1;
    EXPECT_EQ(set.Dump(),
              "SIPCCMsg_ACD_SetClientAgentState\n"
              "agentState         =【通话】\n"
              "gwAgentLine        = L1\n"
              "gwUserLine         = L2\n"
              "transedAgentID     = agent8\n"
              "transedGwAgentLine = L3\n"
              "gwAgentLineIp      = 10.4.0.1\n"
              "gwAgentLinePort    = 5061\n"
              "gwUserLineIp       = 10.4.0.2\n"
              "gwUserLinePort     = 5062\n"
              "operType           = 1");

    // A state number without a name must still give a line, with unknown in the brackets.
    SIPCCMsg_ACD_SetClientAgentState unknown;
    unknown.agentState = 18;
    EXPECT_NE(unknown.Dump().find("\nagentState         =【unknown】\n"), std::string::npos);
}

TEST(QueueMessages, Dumps)
{
    // In this message agentState is a text, not a number, so an unset one prints as nothing.
    SIPCCMsg_Client_GetCallingQueueInfo query;
    query.theDepartment = "sales";
    query.userName = "agent7";
    EXPECT_EQ(query.Dump(),
              "SIPCCMsg_Client_GetCallingQueueInfo\n"
              "agentState    = \n"
              "theDepartment = sales\n"
              "userName      = agent7");

    SIPCCMsg_ACD_DepartNAgentInfo part;
    // The agent list is set but does not appear in the dump; the expected text pins that down.
    part.freeAgentInfo = "a1,a2";
    part.bEnd = true;
    part.invokeID = "i9";
    part.deptNickname = "S";
    EXPECT_EQ(part.Dump(),
              "SIPCCMsg_ACD_DepartNAgentInfo\n"
              "bEnd         = 1\n"
              "invokeID     = i9\n"
              "deptNickname = S");
}

// The asking agent's name may take at most 100 bytes, its NUL included.
TEST(QueueMessages, UserNameLengthIsCapped)
{
    const std::string head = le32(7) + le32(65) + blk("sales");
    const std::string name99(99, 'n');

    // 99 letters and the NUL make a block length of exactly 100, which is accepted, and the text
    // behind it is read as usual.
    const std::string at_limit = head + blk(name99) + str("st");
    SIPCCMsg_Client_GetCallingQueueInfo a;
    ASSERT_TRUE(decode_cut(a, at_limit, at_limit.size()));
    EXPECT_EQ(a.userName, name99);
    EXPECT_EQ(a.agentState, "st");

    // One more letter makes 101. The decode fails at the name, so the state text behind it is not
    // read either.
    const std::string over = head + blk(name99 + "n") + str("st");
    SIPCCMsg_Client_GetCallingQueueInfo b;
    EXPECT_FALSE(decode_cut(b, over, over.size()));
    EXPECT_EQ(b.userName, std::nullopt);
    EXPECT_EQ(b.agentState, "");

    // A zero length means no name: the member stays unset, which differs from an empty text, and
    // decoding goes on with the next field.
    const std::string none = head + le32(0) + str("st");
    SIPCCMsg_Client_GetCallingQueueInfo c;
    ASSERT_TRUE(decode_cut(c, none, none.size()));
    EXPECT_EQ(c.theDepartment, "sales");
    EXPECT_EQ(c.userName, std::nullopt);
    EXPECT_EQ(c.agentState, "st");
}

TEST(QueueMessages, ShortAnswersKeepTheirDefaults)
{
    // 16 bytes: class, type and the two counts. The message may end there, leaving the three texts
    // empty.
    const std::string counts = le32(2) + le32(62) + le32(5) + le32(12);
    SIPCCMsg_ACD_CallingQueueInfo queue;
    ASSERT_TRUE(decode_cut(queue, counts, counts.size()));
    EXPECT_EQ(queue.userNumInQueue, 5);
    EXPECT_EQ(queue.agentNumInTheDepartment, 12);
    EXPECT_EQ(queue.invokeID + queue.userNumInQueues + queue.agentNumInSkillGroups, "");
    queue.invokeID = "i1";
    // Resets the counts but not invokeID, so a reused object still names the earlier request.
    queue.ReleaseBuffers();
    EXPECT_EQ(queue.userNumInQueue + queue.agentNumInTheDepartment, 0);
    EXPECT_EQ(queue.invokeID, "i1");

    // Ends right after the flag, so the list and the end mark arrive while both trailing texts
    // stay empty.
    const std::string last_part = le32(2) + le32(161) + blk("a1,a2") + flag(true);
    SIPCCMsg_ACD_DepartNAgentInfo part;
    ASSERT_TRUE(decode_cut(part, last_part, last_part.size()));
    EXPECT_EQ(part.freeAgentInfo, "a1,a2");
    EXPECT_TRUE(part.bEnd);
    EXPECT_EQ(part.invokeID + part.deptNickname, "");
}

TEST(AgentStateMessages, ClassTypeAndEncodedSizeWhenEmpty)
{
    struct size_case {
        const char* name;
        std::unique_ptr<SIPCCMessage> message;
        int32_t msg_class;
        int32_t msg_type;
        int32_t size;
    };
    // Sizes can be added up from the rows: AgentQueryState has 8 for class and type, two empty
    // blocks of 4, two integers of 4, two flags and three lone NULs, 29 in all. A new field
    // changes the number here as well.
    size_case cases[] = {
        {"AgentQueryState", std::make_unique<SIPCCMsg_Client_AgentQueryState>(), 7, 66, 29},
        {"AgentQueryStateConf", std::make_unique<SIPCCMsg_ACD_AgentQueryStateConf>(), 2, 63, 19},
        {"SetClientAgentState", std::make_unique<SIPCCMsg_ACD_SetClientAgentState>(), 2, 311, 33},
        {"GetCallingQueueInfo", std::make_unique<SIPCCMsg_Client_GetCallingQueueInfo>(), 7, 65, 17},
        {"CallingQueueInfo", std::make_unique<SIPCCMsg_ACD_CallingQueueInfo>(), 2, 62, 19},
        {"GetDepartNAgentInfo", std::make_unique<SIPCCMsg_Client_GetDepartNAgentInfo>(), 7, 160, 21},
        {"DepartNAgentInfo", std::make_unique<SIPCCMsg_ACD_DepartNAgentInfo>(), 2, 161, 15},
    };
    // The table owns its messages through unique_ptr and cannot be copied, hence the reference.
    // EncodedLength is compared with the table and the table with the bytes really written, so the
    // announced and the written length cannot drift apart.
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message->msgClass, c.msg_class);
        EXPECT_EQ(c.message->msgType, c.msg_type);
        EXPECT_EQ(c.message->EncodedLength(), c.size);
        EXPECT_EQ(encode(*c.message).size(), static_cast<size_t>(c.size));
    }
}

// An empty fixture that only carries the message type. A new message class has to be added to the
// type list below, or the round trip does not run for it.
template <class M>
class AgentStateRoundTrip : public ::testing::Test {};
using AgentStateTypes =
    ::testing::Types<SIPCCMsg_Client_AgentQueryState, SIPCCMsg_ACD_AgentQueryStateConf, SIPCCMsg_ACD_SetClientAgentState,
                     SIPCCMsg_Client_GetCallingQueueInfo, SIPCCMsg_ACD_CallingQueueInfo,
                     SIPCCMsg_Client_GetDepartNAgentInfo, SIPCCMsg_ACD_DepartNAgentInfo>;
// The type list must be bound to the fixture before the first TYPED_TEST that uses it.
TYPED_TEST_SUITE(AgentStateRoundTrip, AgentStateTypes);

// Compiled and run once per listed type, with TypeParam naming the message class.
TYPED_TEST(AgentStateRoundTrip, EveryFieldComesBack)
{
    expect_round_trip<TypeParam>();
}
