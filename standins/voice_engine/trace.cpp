/*
 * Formats trace lines and passes them to the service log, a callback and a file rotated by size. A
 * line is formatted on the caller's stack, logged if it is a warning or error, and only then
 * written under the lock. The setters change the same shared state under that lock, so no line
 * meets a half-changed file or callback.
 */
#include "standins/voice_engine/trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "service/foundation/Logging.h"
#include "platform/files.h"

namespace webrtc::voe {

namespace {

struct trace_state {
  std::mutex lock;
  unsigned int filter = kTraceNone;
  std::FILE* file = nullptr;
  std::string path;
  size_t written = 0;
  TraceCallback* callback = nullptr;
};

trace_state& state() {
  static trace_state s;
  return s;
}

// Keeps at most two files: the current one and the one before it.
void rotate(trace_state& s) {
  // The rename replaces an earlier ".1". If the reopening fails, lines skip the file until
  // set_trace_file opens one again.
  std::fclose(s.file);
  std::rename(s.path.c_str(), (s.path + ".1").c_str());
  s.file = platform::open_stream(s.path, "w");
  s.written = 0;
}

void write_line(trace_state& s, TraceLevel level, const char* line, int length) {
  if ((s.filter & level) == 0) return;
  // Called with the lock held: a callback that traces or calls a setter would deadlock.
  if (s.callback) s.callback->Print(level, line, length);
  if (!s.file) return;
  // The 1 is the newline. With 4194300 bytes written, a line of 3 just fits the limit of 4194304,
  // and one of 4 rotates first.
  if (s.written + static_cast<size_t>(length) + 1 > kTraceFileLimit) rotate(s);
  if (!s.file) return;
  std::fwrite(line, 1, static_cast<size_t>(length), s.file);
  std::fputc('\n', s.file);
  std::fflush(s.file);
  s.written += static_cast<size_t>(length) + 1;
}

}  // namespace

void trace(TraceLevel level, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) return;
  // vsnprintf returns the uncut length: a line of 600 is cut to the 511 characters the buffer
  // holds.
  if (length >= static_cast<int>(sizeof line)) length = sizeof line - 1;

  // Not subject to the filter, which is applied later in write_line.
  if (level == kTraceError || level == kTraceWarning) {
    quorvex::Logger(__FILE__, __LINE__, level == kTraceError ? quorvex::ERROR : quorvex::WARN).stream()
        << "voice engine: " << line;
  }
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  write_line(s, level, line, length);
}

void set_trace_filter(unsigned int filter) {
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.filter = filter;
}

bool set_trace_file(const char* path) {
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.path.clear();
  s.written = 0;
  if (!path || !*path) return true;
  // Appended: each stream sets the day's file again, and a call still running has its trace there.
  s.file = platform::open_stream(path, "a");
  if (!s.file) return false;
  s.path = path;
  // What the file already holds counts towards the limit, so its size is taken from the end.
  std::fseek(s.file, 0, SEEK_END);
  const long size = std::ftell(s.file);
  s.written = size > 0 ? static_cast<size_t>(size) : 0;
  return true;
}

void set_trace_callback(TraceCallback* callback) {
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.callback = callback;
}

}  // namespace webrtc::voe
