#pragma once
// The service's crash dump: on a fatal signal a report goes into "dump" under the data folder, and one
// FATAL line that names it, or says why there is none, is written to the log.

#include "platform/crash_dump.h"

#include <string>

namespace quorvex {

// The first part of dump file names; the start-up sets it to "Quorvex" before it installs the filter.
void set_dump_app_name(std::string name);

// The descriptor the crash's FATAL line is appended to: the open log file's. Until one is set the line
// goes to standard output, where log lines go before the log's set-up.
void set_crash_log_descriptor(int fd);

// Installs crash_dump_filter for every thread of the process. Called once the single-instance lock is
// held, before other threads are started. False when the handlers could not be installed.
bool install_crash_dump_filter();

// The service's end of a crash, run inside the signal handler: writes the outcome as a FATAL line
// without taking the log's lock.
void crash_dump_filter(const platform::crash_dump::result& r);

}  // namespace quorvex
