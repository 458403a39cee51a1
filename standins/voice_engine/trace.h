#pragma once
// The engine's trace: lines go to the trace file or callback when the filter lets them through;
// warnings and errors also go to the service log.

#include <cstddef>

#include "standins/voice_engine/common_types.h"

namespace webrtc::voe {

constexpr size_t kTraceFileLimit = 4 * 1024 * 1024;

void trace(TraceLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

void set_trace_filter(unsigned int filter);
// Empty or null closes the file. False when the file cannot be opened.
bool set_trace_file(const char* path);
void set_trace_callback(TraceCallback* callback);

}  // namespace webrtc::voe
