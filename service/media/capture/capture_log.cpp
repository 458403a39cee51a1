/*
 * Keeps one log file open for the process and appends time-stamped lines to it. Opening, writing,
 * closing and asking for the path share the stream, folder and path in g_rtcp_log_file and take
 * its lock. A write first checks the file's size and swaps in a new file once the limit is passed;
 * while no file is open, writes are dropped.
 */
#include "service/media/capture/capture_log.h"

#include "service/foundation/startup_objects.h"
#include "platform/files.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>

namespace quorvex {
namespace {

constexpr long kMiB = 1048576;
constexpr const char* kBaseName = "LibCapture";

std::string local_time_text(const char* format)
{
    const std::time_t now = std::time(nullptr);
    // localtime_r fills this local tm, so threads asking for the time at once do not share a
    // static one.
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// Under the log's lock. A roll-over takes a file of its own: the one of the same second is full.
void open_locked(CRtcpLogFile& log, const std::string& folder, const std::string& name, bool roll_over)
{
    if (log.file) std::fclose(log.file);
    log.file = nullptr;
    log.folder_name = folder;
    std::error_code ignored;
    // A folder that cannot be made shows up below as a failed open, which leaves the path empty.
    std::filesystem::create_directories(folder, ignored);
    std::string stem = folder;
    if (stem.empty() || stem.back() != '/') stem += '/';
    stem += name + "_" + capture_file_time_text();
    std::string path = stem + ".txt";
    for (int n = 1; roll_over && std::filesystem::exists(path, ignored); ++n) path = stem + "_" + std::to_string(n) + ".txt";
    log.file = platform::open_stream(path, "a+");
    log.file_name = log.file ? path : std::string();
}

}  // namespace

int64_t capture_now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string capture_file_time_text() { return local_time_text("%Y%m%d%H%M%S"); }
std::string capture_log_time_text() { return local_time_text("%Y-%m-%d %H:%M:%S"); }

void rtcp_log_open(const std::string& folder, const std::string& name)
{
    const std::lock_guard<std::mutex> hold(g_rtcp_log_file.lock);
    open_locked(g_rtcp_log_file, folder, name, false);
}

void rtcp_log_write(const std::string& text)
{
    CRtcpLogFile& log = g_rtcp_log_file;
    const std::lock_guard<std::mutex> hold(log.lock);
    if (log.level == 0 || !log.file) return;
    struct stat info {};
    // The division drops the fraction: with level 5, a file of 6291455 bytes still counts as 5 MiB
    // and stays, and the roll-over comes at 6 MiB.
    if (::fstat(fileno(log.file), &info) == 0 && info.st_size / kMiB > log.level) {
        open_locked(log, log.folder_name, kBaseName, true);
        if (!log.file) return;
    }
    std::fprintf(log.file, "%s %s\r\n", capture_log_time_text().c_str(), text.c_str());
    // Flushing each line also keeps the size that fstat reports next time up to date.
    std::fflush(log.file);
}

void rtcp_log_close()
{
    const std::lock_guard<std::mutex> hold(g_rtcp_log_file.lock);
    if (g_rtcp_log_file.file) std::fclose(g_rtcp_log_file.file);
    g_rtcp_log_file.file = nullptr;
    g_rtcp_log_file.file_name.clear();
}

std::string rtcp_log_path()
{
    const std::lock_guard<std::mutex> hold(g_rtcp_log_file.lock);
    return g_rtcp_log_file.file_name;
}

}  // namespace quorvex
