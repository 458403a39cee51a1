#pragma once
// Crash reports in place of minidumps. Handlers for the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) run on an alternate stack, write a report (signal, faulting address, thread, backtrace) into
// the dump folder, hand the outcome to the caller's hook and then let the signal's default action end
// the process, so it dies by that signal. Nothing that runs in the handler allocates or takes a lock.

#include <memory>
#include <string>

namespace platform::crash_dump {

enum class outcome {
    saved,        // the report was written to `path`
    no_folder,    // the dump folder could not be created: no report
    not_created,  // the report file could not be created
    not_written,  // writing the report failed
};

struct result {
    int signal;
    outcome what;
    const char* path;  // the report's full path; empty for no_folder
    int error;         // errno of not_created and not_written
};

// Runs inside the signal handler on the crashing thread: async-signal-safe calls only, no lock.
using finish_hook = void (*)(const result& r);

// Installs the handlers for every thread of the process and an alternate signal stack for the calling
// thread. On a crash the dump folder is created (one level: its parent must exist) and the report is
// written to "<dump_dir>/<app_name>-<M>月<D>日<h>时<m>分<s>秒<tick % 100>.dmp" in local time, replacing a
// file of that name. Call at start-up, before other threads exist. False when a text is too long or a
// handler cannot be installed.
bool install(const std::string& dump_dir, const std::string& app_name, finish_hook finish);

// An alternate signal stack for the calling thread while the object lives, so that the handlers can
// write a report even when this thread overflowed its own stack. Every thread the service starts
// makes one first thing; a thread that already has an alternate stack keeps it.
class thread_signal_stack {
public:
    thread_signal_stack();
    ~thread_signal_stack();  // switches the stack off before its memory goes
    thread_signal_stack(const thread_signal_stack&) = delete;
    thread_signal_stack& operator=(const thread_signal_stack&) = delete;

private:
    std::unique_ptr<char[]> memory_;  // null when nothing was installed
};

}  // namespace platform::crash_dump
