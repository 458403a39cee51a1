// The shortest forms the simulator can send: each message cut after its required fields, decoded by
// the service's own classes with the optional fields at their defaults.

#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/transfer_messages.h"
#include "tools/platform_sim/platform_config.h"
#include "tools/platform_sim/sim_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform_sim;

template <class M>
M decoded(const std::string& bytes)
{
    M m;
    EXPECT_TRUE(CIPCCMsgExchanger().Deserialize(bytes.data(), static_cast<int32_t>(bytes.size()), m));
    return m;
}

std::string full_form(const SIPCCMessage& m)
{
    std::unique_ptr<char[]> bytes;
    int32_t length = 0;
    CIPCCMsgExchanger().Serialize(m, bytes, length);
    return std::string(bytes.get(), static_cast<size_t>(length));
}

TEST(ShortestForms, TailsLeftOut)
{
    SIPCCMsg_ACD_CallUserConf line;
    line.bCallFailed = 0;
    line.userName = "line-1";
    line.lanIP = 0x0100007F;
    line.invokeID = "call-9";
    const std::string bytes = shortest_form(line);
    EXPECT_EQ(bytes.size(), 27u + 7u);  // ends after lanIP
    const auto cut = decoded<SIPCCMsg_ACD_CallUserConf>(bytes);
    EXPECT_EQ(cut.lanIP, line.lanIP);
    EXPECT_EQ(cut.invokeID, "");

    SIPCCMsg_ACD_TransferCall transfer;
    transfer.presideAgent = "agent2";
    transfer.theParty = "line-1";
    transfer.otherParty = "7001";
    transfer.mediaInfo.Add("c", "G711");
    const auto handed = decoded<SIPCCMsg_ACD_TransferCall>(shortest_form(transfer));
    EXPECT_EQ(handed.theParty.value_or(""), "line-1");
    EXPECT_FALSE(handed.otherParty.has_value());
    EXPECT_TRUE(handed.mediaInfo.Empty());

    SIPCCMsg_ACD_PrepareTransfer prepare;  // no optional tail: the whole message
    prepare.otherParty = "line-1";
    EXPECT_EQ(shortest_form(prepare), full_form(prepare));
}

// Every kind of the calls that the simulator cuts has a class that decodes its cut form.
TEST(ShortestForms, EveryCallFlowKindDecodesItsCut)
{
    for (const message_kind& kind : call_flow_kinds()) {
        const std::unique_ptr<SIPCCMessage> sample = make_message(kind.first, kind.second);
        ASSERT_NE(sample, nullptr) << kind.first << "," << kind.second;
        const std::string bytes = shortest_form(*sample);
        EXPECT_NE(decode_message(bytes.data(), static_cast<int32_t>(bytes.size())), nullptr)
            << kind.first << "," << kind.second;
    }
}

}  // namespace
