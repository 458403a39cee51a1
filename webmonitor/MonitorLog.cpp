/*
 * Appends time-stamped entries to a log file that is opened afresh for each one, so no handle is
 * kept between calls. DayLogFolder yields the folder, and WriteMonitorLog creates it, rolls over a
 * full file and then appends. When the data folder cannot be determined the path comes back empty,
 * which turns writing off.
 */
#include "webmonitor/MonitorLog.h"

#include "platform/file_streams.h"
#include "platform/folders.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace vigilox {
namespace {

// The log holds subscriptions and sizes of live documents: bounded, one older copy kept.
constexpr std::uintmax_t kMaxLogBytes = 4u << 20;

std::tm local_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

void roll_over_when_full(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A missing file sets ec, so a first entry passes straight through. The check precedes the
    // append: a file one byte short of 4194304 still takes a whole entry. The rename replaces an
    // earlier .1 copy.
    if (ec || size < kMaxLogBytes) return;
    std::filesystem::rename(path, path + ".1", ec);
}

}  // namespace

bool CreateFolderTree(const std::string& path)
{
    return platform::create_directories(path, platform::kPrivateDirMode);
}

std::string FormatLogTime()
{
    const std::tm t = local_now();
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 116 and 4 print as 2016-05.
    std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string GetCommonLogFolder()
{
    try {
        return platform::data_dir() + "/log/";
    } catch (const std::exception&) {
        return {};
    }
}

std::string DayLogFolder()
{
    const std::string base = GetCommonLogFolder();
    if (base.empty()) return {};
    const std::tm t = local_now();
    char day[48];
    std::snprintf(day, sizeof day, "%d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return base + day + "/";
}

void WriteMonitorLog(const std::string& folder, const std::string& file_name, const std::string& text)
{
    if (file_name.empty() || text.empty() || folder.empty()) return;
    CreateFolderTree(folder);
    std::string path = folder;
    if (path.size() > 1 && path.back() != '/') path += '/';
    path += file_name;
    roll_over_when_full(path);
    platform::output_file out(path, platform::output_file::append);
    if (!out) return;
    // Support tools read the entries with the line end the log has always had.
    out << FormatLogTime() << ' ' << text << "\r\r\n";
}

}  // namespace vigilox
