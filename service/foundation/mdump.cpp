/*
 * Reports a crash as one FATAL line. Start-up code sets the name and the descriptor, and
 * install_crash_dump_filter registers crash_dump_filter, which builds the line from the dump's
 * result and writes it straight to the descriptor. That path runs inside a signal handler, so
 * whatever is added to it must not allocate, lock or use the logger.
 */
#include "service/foundation/mdump.h"

#include "platform/crash_dump_text.h"
#include "service/foundation/folders.h"

#include <atomic>
#include <unistd.h>

namespace quorvex {
namespace {

using platform::crash_dump::outcome;
using platform::crash_dump::text;

constexpr int kThreadIdWidth = 6;  // as in every log line

std::string g_app_name;
std::atomic<int> g_log_fd{STDOUT_FILENO};
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");

// The log's line header, "YYYYMMDD hh:mm:ss.mmm tttttt FATAL ".
void add_fatal_header(text& line)
{
    const platform::crash_dump::local_time t = platform::crash_dump::local_now();
    line.number(t.year, 4).number(t.month, 2, '0').number(t.day, 2, '0').add(" ");
    // Zeros keep the columns fixed: 7:05:09 and 42 ms reads "07:05:09.042".
    line.number(t.hour, 2, '0').add(":").number(t.minute, 2, '0').add(":").number(t.second, 2, '0');
    line.add(".").number(t.millisecond, 3, '0').add(" ");
    text thread_id;
    thread_id.number(static_cast<long long>(gettid()), kThreadIdWidth);
    line.add(thread_id.c_str(), kThreadIdWidth).add(" ").add("FATAL ");
}

void add_outcome(text& line, const platform::crash_dump::result& r)
{
    // Without a default case the compiler can warn when outcome gains a value that has no text
    // here.
    switch (r.what) {
    case outcome::saved:
        line.add("Saved dump file to '").add(r.path).add("'");
        break;
    case outcome::no_folder:
        line.add("创建dump文件夹失败");
        break;
    case outcome::not_created:
        line.add("Failed to create dump file '").add(r.path).add("' (error ").number(r.error).add(")");
        break;
    case outcome::not_written:
        line.add("Failed to save dump file to '").add(r.path).add("' (error ").number(r.error).add(")");
        break;
    }
}

}  // namespace

void set_dump_app_name(std::string name) { g_app_name = std::move(name); }

void set_crash_log_descriptor(int fd) { g_log_fd.store(fd); }

bool install_crash_dump_filter()
{
    // The folder's path is put together before any crash, because building strings allocates. The
    // name must have been set by now to be passed on.
    return platform::crash_dump::install(get_data_dir() + "/dump", g_app_name, crash_dump_filter);
}

void crash_dump_filter(const platform::crash_dump::result& r)
{
    text line;
    add_fatal_header(line);
    add_outcome(line, r);
    line.add("\n");
    platform::crash_dump::write_all(g_log_fd.load(), line.c_str(), line.size());
}

}  // namespace quorvex
