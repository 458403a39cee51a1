// Encodes and decodes per second of a delivered call as the ACD sends it (457 bytes on the wire,
// with a media list and the closing record). The peer is the least any codec must do with those
// bytes: allocate a buffer of the same size and copy them in.
#include "service/protocol/call_messages.h"
#include "tests/service/protocol/delivered_call.h"

#include "peer_ratio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

constexpr int32_t kWireSize = 457;

SIPCCMsg_ACD_CallDelivered delivered_call()
{
    SIPCCMsg_ACD_CallDelivered m = golden_call_delivered();
    // The caller's data fills the message to its size on the wire.
    m.uuiData.reset();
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
