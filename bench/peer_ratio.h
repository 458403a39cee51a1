#pragma once
// After the usual table, one line per case with our speed against its peer's from the same run:
// the peer's real time per iteration over ours, so above 1 means we are faster. Both sides of a
// case do the same work per iteration, with the same arguments. On a busy machine, run with
// --benchmark_repetitions=5: the lines then compare medians.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace peer_ratio {

// Registered names of our benchmark and of the peer's for the same case.
struct pairing {
    std::string ours;
    std::string peer;
};

class reporter : public benchmark::ConsoleReporter {
public:
    explicit reporter(std::vector<pairing> pairs) : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median stands for the case.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred || run.iterations == 0) continue;
            const key k{run.run_name.function_name, run.run_name.args};
            if (seconds_.count(k) == 0) order_.push_back(k);
            if (median || medians_.count(k) == 0) seconds_[k] = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (median) medians_.insert(k);
        }
    }

    void Finalize() override
    {
        std::FILE* out = stdout;
        std::fprintf(out, "\n%-56s %12s %12s %10s\n", "ours against peer", "ours", "peer", "speed");
        for (const pairing& p : pairs_) {
            for (const key& k : order_) {
                if (k.first != p.ours) continue;
                const auto peer = seconds_.find({p.peer, k.second});
                if (peer == seconds_.end()) continue;
                const double ours = seconds_[k];
                const std::string name = p.ours + " : " + p.peer + (k.second.empty() ? "" : "/" + k.second);
                std::fprintf(out, "%-56s %10.3fus %10.3fus %9.3fx\n", name.c_str(), ours * 1e6, peer->second * 1e6,
                             peer->second / ours);
            }
        }
        std::fflush(out);
    }

private:
    using key = std::pair<std::string, std::string>;  // registered name, arguments

    std::vector<pairing> pairs_;
    std::vector<key> order_;
    std::map<key, double> seconds_;  // real time per iteration
    std::set<key> medians_;
};

// Runs the benchmarks the command line selects, then prints the ratio lines.
inline int run(int argc, char** argv, std::vector<pairing> pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    reporter r(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&r);
    benchmark::Shutdown();
    return 0;
}

}  // namespace peer_ratio
