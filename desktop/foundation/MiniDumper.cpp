/*
 * Has the platform's crash code write a report on a fatal signal and logs how that went. The
 * constructor works out both log paths while strings can still be built, copies them into fixed
 * buffers and only then installs Finish as the callback. On a crash Finish turns the outcome into
 * one timestamped line and picks the log it goes to.
 */
#include "desktop/foundation/MiniDumper.h"

#include "desktop/foundation/Utilities.h"
#include "platform/crash_dump.h"
#include "platform/crash_dump_text.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using platform::crash_dump::outcome;
using platform::crash_dump::text;

constexpr size_t kPathCapacity = 4096;
constexpr mode_t kLogFileMode = 0600;

// Filled before the handlers are installed; read only inside the handler.
char g_dumpLogPath[kPathCapacity];
char g_errorLogPath[kPathCapacity];

bool CopyPath(char (&to)[kPathCapacity], const std::string& from)
{
    // Equality is refused too, as the NUL needs the last byte: the longest path taken has 4095
    // characters.
    if (from.size() >= kPathCapacity) return false;
    from.copy(to, from.size());
    to[from.size()] = '\0';
    return true;
}

// "YYYY-MM-DD hh:mm:ss ", as every desktop log line starts.
void AddTimestamp(text& line)
{
    const platform::crash_dump::local_time t = platform::crash_dump::local_now();
    line.number(t.year, 4).add("-").number(t.month, 2, '0').add("-").number(t.day, 2, '0').add(" ");
    line.number(t.hour, 2, '0').add(":").number(t.minute, 2, '0').add(":").number(t.second, 2, '0').add(" ");
}

void AppendLine(const char* path, const text& line)
{
    // O_APPEND keeps the earlier lines. A log that cannot be opened loses the line silently, since
    // a handler has nowhere else to report it.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kLogFileMode);
    if (fd < 0) return;
    platform::crash_dump::write_all(fd, line.c_str(), line.size());
    ::close(fd);
}

// Runs inside the signal handler: fixed buffers and plain system calls only.
void Finish(const platform::crash_dump::result& r)
{
    text line;
    AddTimestamp(line);
    switch (r.what) {
    case outcome::saved: line.add("Saved dump file to ").add(r.path); break;
    // dump.log lies inside the folder that could not be made, so this line goes to the other log.
    case outcome::no_folder:
        line.add("创建dump文件夹失败\n");
        AppendLine(g_errorLogPath, line);
        return;
    case outcome::not_created: line.add("Failed to create dump file ").add(r.path); break;
    case outcome::not_written: line.add("Failed to save dump file to ").add(r.path); break;
    }
    line.add("\n");
    AppendLine(g_dumpLogPath, line);
}

}  // namespace

MiniDumper::MiniDumper(const std::string& applicationName)
{
    const std::string data = GetDataDirectory();
    if (data.empty()) return;
    const std::string dumpDir = data + "/dump";
    // Both paths must fit before anything is installed; otherwise installed_ stays false.
    if (!CopyPath(g_dumpLogPath, dumpDir + "/dump.log") || !CopyPath(g_errorLogPath, data + "/Error.log")) return;
    const std::string name = applicationName.empty() ? kDefaultApplicationName : applicationName;
    installed_ = platform::crash_dump::install(dumpDir, name, Finish);
}
