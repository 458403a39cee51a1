/*
 * Writes a crash report from inside a fatal-signal handler and then lets the signal end the
 * process. install fills the file-level buffers, the hook and the UTC offset first and registers
 * on_fatal_signal last, because the handler reads them without a lock. The handler admits one
 * thread, makes the folder, builds the path, writes the report, tells the hook the outcome and
 * passes the signal on through end_with.
 */
#include "platform/crash_dump.h"

#include "platform/crash_dump_text.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::crash_dump {
namespace {

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr mode_t kDumpDirMode = 0700;  // reports show code addresses of the service
constexpr mode_t kReportMode = 0600;
constexpr int kMaxFrames = 64;
constexpr size_t kAppNameMax = 256;
constexpr size_t kAltStackSize = 64 * 1024;

char g_dump_dir[PATH_MAX];
char g_app_name[kAppNameMax];
finish_hook g_finish = nullptr;
std::atomic_flag g_entered = ATOMIC_FLAG_INIT;
alignas(16) char g_alt_stack[kAltStackSize];
// Static, as its 8 KB would otherwise come out of the alternate stack; the path given to the hook
// points into it.
text g_report_path;

const char* signal_name(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

bool copy_text(char* out, size_t size, const std::string& value)
{
    // The terminator needs a byte too, so a 256-byte buffer takes at most 255 characters. An inner
    // NUL is refused because later readers would stop at it.
    if (value.size() >= size || value.find('\0') != std::string::npos) return false;
    std::memcpy(out, value.c_str(), value.size() + 1);
    return true;
}

long long tick_remainder()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The last two digits of a millisecond count: 12 s and 345000000 ns give 12345, so 45. Two
    // crashes within one second are then less likely to share a file name.
    return (static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000) % 100;
}

void build_report_path(text& path)
{
    const local_time t = local_now();
    // add appends, so path must be empty here; g_entered is never cleared and lets the handler
    // come this way once.
    path.add(g_dump_dir).add("/").add(g_app_name).add("-");
    path.number(t.month).add("月").number(t.day).add("日").number(t.hour).add("时");
    path.number(t.minute).add("分").number(t.second).add("秒").number(tick_remainder()).add(".dmp");
}

int write_report(int fd, int sig, const siginfo_t* info)
{
    text head;
    head.add(g_app_name).add(" crashed\n");
    head.add("signal: ").number(sig).add(" (").add(signal_name(sig)).add(")\n");
    head.add("address: ").hex(reinterpret_cast<uintptr_t>(info->si_addr)).add("\n");
    head.add("thread: ").number(static_cast<long long>(gettid())).add("\n");
    head.add("backtrace:\n");
    if (const int error = write_all(fd, head.c_str(), head.size())) return error;

    void* frames[kMaxFrames];
    backtrace_symbols_fd(frames, backtrace(frames, kMaxFrames), fd);
    return 0;
}

// Hands the signal back to its default action: it is blocked while the handler runs and ends the
// process as soon as the handler returns.
void end_with(int sig)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    // A faulting instruction would fault again after the handler returns, but a signal sent with
    // kill would not come back by itself.
    raise(sig);
}

void on_fatal_signal(int sig, siginfo_t* info, void*)
{
    if (g_entered.test_and_set()) {
        for (;;) pause();  // another thread is writing the report; the process ends with it
    }
    result r{sig, outcome::saved, "", 0};
    if (mkdir(g_dump_dir, kDumpDirMode) != 0 && errno != EEXIST) {
        r.what = outcome::no_folder;
    } else {
        build_report_path(g_report_path);
        r.path = g_report_path.c_str();
        const int fd = open(r.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kReportMode);
        if (fd < 0) {
            r.what = outcome::not_created;
            r.error = errno;
        } else {
            r.error = write_report(fd, sig, info);
            if (r.error != 0) r.what = outcome::not_written;
            close(fd);
        }
    }
    if (g_finish) g_finish(r);
    end_with(sig);
}

bool install_alternate_stack()
{
    stack_t stack = {};
    stack.ss_sp = g_alt_stack;
    stack.ss_size = sizeof g_alt_stack;
    return sigaltstack(&stack, nullptr) == 0;
}

}  // namespace

thread_signal_stack::thread_signal_stack()
{
    stack_t current = {};
    // A thread that already has a stack leaves memory_ null, and the destructor then leaves that
    // stack alone.
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    std::unique_ptr<char[]> memory(new char[kAltStackSize]);
    stack_t stack = {};
    stack.ss_sp = memory.get();
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) == 0) memory_ = std::move(memory);
}

thread_signal_stack::~thread_signal_stack()
{
    // sigaltstack acts on the calling thread, so the object must be destroyed on the thread that
    // made it.
    if (!memory_) return;
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
}

bool install(const std::string& dump_dir, const std::string& app_name, finish_hook finish)
{
    if (!copy_text(g_dump_dir, sizeof g_dump_dir, dump_dir) || !copy_text(g_app_name, sizeof g_app_name, app_name))
        return false;
    g_finish = finish;
    read_utc_offset();
    void* frame;
    backtrace(&frame, 1);  // loads the unwinder now: its first use allocates

    if (!install_alternate_stack()) return false;
    struct sigaction action = {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // With these signals blocked in the handler, a second fault there ends the process at once.
    // Unblocked, it would enter the handler again on the same thread, find g_entered set and pause
    // for good.
    for (int sig : kFatalSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : kFatalSignals) {
        if (sigaction(sig, &action, nullptr) != 0) return false;
    }
    return true;
}

}  // namespace platform::crash_dump
