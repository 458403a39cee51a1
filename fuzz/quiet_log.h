#pragma once
// Targets write no log: a line for every refused input would fill the disk and slow the run. A
// FATAL line still ends the process, which the fuzzer reports.

#include "service/foundation/Logging.h"

inline void silence_log()
{
    quorvex::Logger::setLogLevel(quorvex::FATAL);
    quorvex::Logger::setOutput([](const char*, int) {});
}
