#pragma once
// The service log's rolling file. Files lie in day folders named by the local date; a new file is opened
// when the current one has taken more than the roll size, and on the first check in a new UTC day.

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

namespace quorvex {

class LogFile {
public:
    using Clock = time_t (*)();  // seconds since 1970 UTC

    static constexpr int64_t kRollSize = 50000000;  // bytes
    static constexpr int kFlushInterval = 3;        // seconds
    static constexpr int kAppendsPerCheck = 1024;

    LogFile(std::string dir, std::string basename, int64_t roll_size = kRollSize, Clock clock = system_seconds);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void append(const char* text, int length);
    void flush();

    // "<dir>/YYYY-MM-DD" and "<day folder>/<basename>_YYYYMMDD-HHMMSS.log" of the local time `now`; the hour
    // is padded with a blank, not a zero.
    std::string day_folder(time_t now) const;
    std::string file_name(time_t now) const;

    static time_t system_seconds();

private:
    class File;

    void append_unlocked(const char* text, int length);
    void check_period();
    void rollFile();

    const std::string dir_;
    const std::string basename_;
    const int64_t rollSize_;
    const Clock clock_;
    int count_ = 0;
    std::mutex mutex_;
    time_t startOfPeriod_ = 0;
    time_t lastRoll_ = 0;
    time_t lastFlush_ = 0;
    std::unique_ptr<File> file_;
};

// Sends every later log line, at level TRACE, to a LogFile "Quorvex" under the log folder, written and
// flushed before the log site goes on. Called once at start, after the log folder has been created.
void init_logging();

}  // namespace quorvex
