// Encodes and decodes per second of a delivered call as the ACD sends it (457 bytes on the wire,
// with a media list and the closing record). The peer is the least any codec must do with those
// bytes: allocate a buffer of the same size and copy them in.
#include "service/protocol/call_messages.h"

#include "peer_ratio.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <cstring>
#include <memory>

namespace {

constexpr int32_t kWireSize = 457;

SIPCCMsg_ACD_CallDelivered delivered_call()
{
    SIPCCMsg_ACD_CallDelivered m;
    m.callID = "2026121413000012345-0001";
    m.keyWord = "sales";
    m.callerName = "13800138000";
    m.callerType = 0;
    m.audioIP = inet_addr("10.1.2.3");
    m.audioPort = htons(30000);
    m.lanIP = inet_addr("192.168.1.5");
    m.lanMainSockPort = htons(5060);
    m.gwPartNo = "gw-07";
    m.wPstnAgentLineNo = "8001";
    m.userLineNo = "13900001111";
    m.userLineIP = inet_addr("10.9.8.7");
    m.userLinePort = htons(6000);
    m.comSymbol = "cs-01";
    m.uuiData2 = "queue=3;priority=1";
    m.bIsFromDept = true;
    m.sipBoard = {inet_addr("10.0.0.1"), htons(20000), htons(20001)};
    m.sipTrans = {inet_addr("10.0.0.2"), htons(20002), htons(20003)};
    m.sipAgentPhone = {inet_addr("10.0.0.3"), htons(20004), htons(20005)};
    m.agentUUIData = "agent-uui-data";
    m.originalData = "original-called=4008001234";
    m.trans = "udp";
    m.codec = "PCMU";
    m.unit = 3;
    m.conferencePort1 = htons(7000);
    m.conferencePort2 = htons(7001);
    m.SkillGroupID = "SG-0042";
    m.SkillGroupName = "Sales hotline";
    m.mediaInfo.Add("p", "udp/rtp");
    m.mediaInfo.Add("c", "PCMU");
    m.mediaInfo.Add("c", "G729");
    m.audioRtpPort = htons(9000);
    m.talkType = 0;
    m.extraText1 = "e1";
    m.extraText2 = "e2";
    m.callExt.firstNumber = 7;
    m.callExt.clientKind = 3;
    m.callExt.videoIp = inet_addr("10.0.0.9");
    m.callExt.videoPort = htons(30000);
    m.extraText3 = "e3";
    // The caller's data fills the message to its size on the wire.
    m.uuiData = std::string(static_cast<size_t>(kWireSize - m.EncodedLength()) - 1, 'u');
    return m;
}

void BM_Encode(benchmark::State& state)
{
    const SIPCCMsg_ACD_CallDelivered m = delivered_call();
    if (m.EncodedLength() != kWireSize) return state.SkipWithError("the message is not 457 bytes");
    std::unique_ptr<char[]> out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.Encode(out));
        benchmark::DoNotOptimize(out.get());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Decode(benchmark::State& state)
{
    std::unique_ptr<char[]> bytes;
    const int32_t length = delivered_call().Encode(bytes);
    for (auto _ : state) {
        SIPCCMsg_ACD_CallDelivered m;
        benchmark::DoNotOptimize(m.Decode(bytes.get(), length));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_AllocateAndCopy(benchmark::State& state)
{
    std::unique_ptr<char[]> bytes;
    const int32_t length = delivered_call().Encode(bytes);
    for (auto _ : state) {
        std::unique_ptr<char[]> copy(new char[static_cast<size_t>(length)]);
        std::memcpy(copy.get(), bytes.get(), static_cast<size_t>(length));
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("call_delivered/encode", BM_Encode);
    benchmark::RegisterBenchmark("call_delivered/decode", BM_Decode);
    benchmark::RegisterBenchmark("call_delivered/allocate_and_copy", BM_AllocateAndCopy);
    return peer_ratio::run(argc, argv,
                           {{"call_delivered/encode", "call_delivered/allocate_and_copy"},
                            {"call_delivered/decode", "call_delivered/allocate_and_copy"}});
}
