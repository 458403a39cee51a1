// Encodes and decodes per second of a call-sized message with a media list and blocks.
#include "service/protocol/message_codec.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>

namespace {

struct SIPCCMsg_BenchCall : quorvex::wire::message<SIPCCMsg_BenchCall, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_BenchCall";

    std::string callID = "2026121413000012345";
    std::string callerName = "13800138000";
    std::string uuiData = std::string(200, 'u');
    uint32_t audioIp = inet_addr("10.1.2.3");
    uint16_t audioPort = htons(30000);
    MediaInfoList mediaInfo;
    std::string keyword = "sales";

    SIPCCMsg_BenchCall() : message(quorvex::Class_ACD, quorvex::Type_ACD_CallDelivered)
    {
        mediaInfo.Add("p", "udp/rtp");
        mediaInfo.Add("c", "PCMU");
        mediaInfo.Add("c", "G729");
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("callID", callID));
        f(text_in_block_field("callerName", callerName));
        f(block_field("uuiData", uuiData));
        f(ipv4_field("audioIp", audioIp));
        f(port_field("audioPort", audioPort));
        f(media_info_field("mediaInfo", mediaInfo));
        if (!f.more()) return;
        f(string_field("keyword", keyword));
    }
};

void BM_Encode(benchmark::State& state)
{
    const SIPCCMsg_BenchCall m;
    std::unique_ptr<char[]> out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.Encode(out));
        benchmark::DoNotOptimize(out.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Encode);

void BM_Decode(benchmark::State& state)
{
    std::unique_ptr<char[]> bytes;
    const int32_t length = SIPCCMsg_BenchCall().Encode(bytes);
    for (auto _ : state) {
        SIPCCMsg_BenchCall m;
        benchmark::DoNotOptimize(m.Decode(bytes.get(), length));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Decode);

}  // namespace

BENCHMARK_MAIN();
