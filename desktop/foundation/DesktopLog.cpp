/*
 * Appends time-stamped lines to a log file, opening and closing it for each one so that no
 * descriptor is kept between calls. WriteGuiLog passes the global folder and file name to
 * WriteLogLine, which takes its stamp from GetLogTimestamp.
 */
#include "desktop/foundation/DesktopLog.h"

#include "desktop/foundation/Globals.h"
#include "desktop/foundation/Utilities.h"
#include "platform/crash_dump_text.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr mode_t kLogFileMode = 0600;
}

std::string GetLogTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
    std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void WriteLogLine(const std::string& folder, const std::string& file, const std::string& message)
{
    // Without a folder the line would land wherever the process happens to run.
    if (folder.empty() || file.empty() || message.empty()) return;
    CreateDirectoryTree(folder);
    std::string path = folder;
    if (path.size() > 1 && path.back() != '/') path += '/';
    path += file;
    const std::string line = GetLogTimestamp() + " " + message + "\n";
    // O_APPEND puts each write at the file's current end, so lines of other writers are not
    // overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kLogFileMode);
    if (fd < 0) return;
    platform::crash_dump::write_all(fd, line.data(), line.size());
    ::close(fd);
}

void WriteGuiLog(const std::string& message) { WriteLogLine(g_LogDir, kGuiLogFile, message); }
