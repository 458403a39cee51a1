#pragma once
// The checks of the platform's log-upload request: its address and the range of days it asks for.

#include <optional>
#include <string>
#include <vector>

namespace quorvex {

constexpr size_t kMaxUploadAddress = 40;  // characters
constexpr int kMaxLogDays = 11;           // days archived for one request

// The address must hold an at sign and be at most 40 characters long.
bool valid_upload_address(const std::string& address);

// The day texts "YYYY-MM-DD" from the start day to the end day of a description "Y-M-D h|Y-M-D h", at
// most kMaxLogDays, first to last; the hours are read and not used, a number that cannot be read counts
// as 0. Nothing when the end day lies before the start day or a date is not a calendar date from the
// years 1900 to 9999, so that a day text is always a plain date.
std::optional<std::vector<std::string>> requested_log_days(const std::string& description);

}  // namespace quorvex
