// Splitting one frame from the monitor server into its documents, on the thread that runs the
// supervisor's page: frames of 2, 8 and 16 MiB (the largest a peer may send) of short documents,
// against copying out the same documents at offsets known beforehand.

#include "bench/peer_ratio.h"
#include "webmonitor/CMonitorSocket.h"
#include "webmonitor/MonitorDocuments.h"

#include <string>
#include <vector>

namespace {

const std::string& document()
{
    static const std::string d = std::string(vigilox::kDeclaration) + "<Agent Name=\"1001\" State=\"2\"/>";
    return d;
}

std::string frame_of(size_t bytes)
{
    std::string frame;
    frame.reserve(bytes);
    while (frame.size() + document().size() <= bytes) frame += document();
    return frame;
}

void split_documents(benchmark::State& state)
{
    const std::string frame = frame_of(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vigilox::SplitDocuments(frame));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}

void copy_known_documents(benchmark::State& state)
{
    const std::string frame = frame_of(static_cast<size_t>(state.range(0)));
    const size_t size = document().size();
    for (auto _ : state) {
        std::vector<std::string> documents;
        for (size_t at = 0; at < frame.size(); at += size) documents.push_back(frame.substr(at, size));
        benchmark::DoNotOptimize(documents);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}

void frame_sizes(benchmark::internal::Benchmark* b)
{
    for (const int64_t mib : {2, 8}) b->Arg(mib << 20);
    b->Arg(vigilox::kMaxFrameBytes);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(split_documents)->Apply(frame_sizes);
BENCHMARK(copy_known_documents)->Apply(frame_sizes);

}  // namespace

int main(int argc, char** argv)
{
    return peer_ratio::run(argc, argv, {{"split_documents", "copy_known_documents"}});
}
