#pragma once
// The call-quality capture's own log file (one for the process): <data>/log/<date>/LibCapture_<time>.txt,
// replaced by a new file once it has grown past its limit in whole MiB (a roll-over within the same
// second adds "_<n>" to the name, so that it never reopens the full file).

#include <cstdint>
#include <string>

namespace quorvex {

int64_t capture_now_ms();                // steady clock, ms
std::string capture_file_time_text();    // local time as YYYYMMDDhhmmss
std::string capture_log_time_text();     // local time as YYYY-MM-DD hh:mm:ss

// Opens <folder>/<name>_<time>.txt for appending in place of the open file; the folder is kept for
// the files that replace it.
void rtcp_log_open(const std::string& folder, const std::string& name);
void rtcp_log_write(const std::string& text);
void rtcp_log_close();
std::string rtcp_log_path();  // the open file's path, empty when none is open

}  // namespace quorvex
