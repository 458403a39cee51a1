// The service log against spdlog's synchronous file sink: the same lines, each written and flushed
// before the log site goes on. items_per_second is lines per second.

#include "service/foundation/LogFile.h"
#include "service/foundation/Logging.h"

#include "peer_ratio.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const char* const kCaller = "13912345678";

// Returns the path of a new, uniquely named directory, or an empty string if none could be
// created.
std::string make_scratch_dir()
{
    // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards holds
    // the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvantel_bench_XXXXXX").string();
    return ::mkdtemp(&pattern[0]) ? pattern : "";
}

void BM_LoggerToLogFile(benchmark::State& state)
{
    const std::string dir = make_scratch_dir();
    ::setenv("ORVANTEL_COMMON_DOCUMENTS", dir.c_str(), 1);
    quorvex::init_logging();
    int i = 0;
    // The counter rises before it is written, so the first line reads "call 1 from 13912345678".
    for (auto _ : state) LOG_INFO << "call " << ++i << " from " << kCaller;
    state.SetItemsProcessed(state.iterations());
    quorvex::Logger::resetOutput();
    std::filesystem::remove_all(dir);
}


void BM_SpdlogBasicFileSink(benchmark::State& state)
{
    const std::string dir = make_scratch_dir();
    auto logger = spdlog::basic_logger_mt("bench", dir + "/spdlog.log");
    // Gives lines such as "20240102 03:04:05.678   1234 info  call 1 from 13912345678".
    logger->set_pattern("%Y%m%d %H:%M:%S.%e %6t %-6l%v");
    // Trace is the lowest level, so each info line is flushed at once instead of waiting in the
    // stdio buffer.
    logger->flush_on(spdlog::level::trace);
    int i = 0;
    for (auto _ : state) logger->info("call {} from {}", ++i, kCaller);
    state.SetItemsProcessed(state.iterations());
    // The library may call this function repeatedly, and basic_logger_mt throws if "bench" is
    // still registered.
    spdlog::drop("bench");
    std::filesystem::remove_all(dir);
}


}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("line/Logger", BM_LoggerToLogFile);
    benchmark::RegisterBenchmark("line/spdlog", BM_SpdlogBasicFileSink);
    // Both names must match the registrations above, or no ratio line is printed.
    return peer_ratio::run(argc, argv, {{"line/Logger", "line/spdlog"}});
}
