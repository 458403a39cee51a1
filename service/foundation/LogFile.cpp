#include "service/foundation/LogFile.h"

#include "platform/folders.h"
#include "service/foundation/Logging.h"
#include "service/foundation/folders.h"
#include "service/foundation/mdump.h"
#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace quorvex {
namespace {

constexpr time_t kSecondsPerDay = 86400;

struct tm local_time(time_t now)
{
    struct tm local;
    localtime_r(&now, &local);
    return local;
}

}  // namespace

class LogFile::File {
public:
    explicit File(FILE* stream) : stream_(stream) {}
    ~File() { std::fclose(stream_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Writes the bytes; a failing stream is reported once and the rest of the line is dropped. The count
    // grows by the full length all the same, so a failing file still rolls by size.
    void append(const char* text, int length)
    {
        size_t written = 0;
        const size_t total = static_cast<size_t>(length);
        while (written < total) {
            const size_t n = std::fwrite(text + written, 1, total - written, stream_);
            if (n == 0) {
                if (std::ferror(stream_))
                    std::fprintf(stderr, "LogFile::File::append() failed %s\n", std::strerror(errno));
                break;
            }
            written += n;
        }
        writtenBytes_ += length;
    }

    void flush() { std::fflush(stream_); }
    int64_t writtenBytes() const { return writtenBytes_; }

private:
    FILE* stream_;
    int64_t writtenBytes_ = 0;
};

LogFile::LogFile(std::string dir, std::string basename, int64_t roll_size, Clock clock)
    : dir_(std::move(dir)), basename_(std::move(basename)), rollSize_(roll_size), clock_(clock)
{
    rollFile();
}

LogFile::~LogFile() { set_crash_log_descriptor(STDOUT_FILENO); }

time_t LogFile::system_seconds() { return std::time(nullptr); }

void LogFile::append(const char* text, int length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    append_unlocked(text, length);
}

void LogFile::flush()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_) file_->flush();
}

void LogFile::append_unlocked(const char* text, int length)
{
    if (!file_) {
        // The first file could not be opened: lines are dropped until a roll succeeds.
        rollFile();
        if (!file_) return;
    }
    file_->append(text, length);
    if (file_->writtenBytes() > rollSize_) {
        rollFile();
        return;
    }
    if (count_ <= kAppendsPerCheck) {
        ++count_;
        return;
    }
    count_ = 0;
    check_period();
}

void LogFile::check_period()
{
    const time_t now = clock_();
    if (now / kSecondsPerDay * kSecondsPerDay != startOfPeriod_) {
        rollFile();
    } else if (now - lastFlush_ > kFlushInterval) {
        lastFlush_ = now;
        file_->flush();
    }
}

void LogFile::rollFile()
{
    const time_t now = clock_();
    if (now <= lastRoll_) return;  // at most one new file a second: the same name would be opened again
    lastRoll_ = now;

    const std::string name = file_name(now);
    FILE* stream = nullptr;
    if (platform::create_directories(day_folder(now), platform::kPrivateDirMode))
        stream = platform::open_stream(name, "a+");
    if (!stream) {
        // Keep writing to the current file; the roll is tried again at the next check.
        std::fprintf(stderr, "LogFile::rollFile() cannot open %s: %s\n", name.c_str(), std::strerror(errno));
        return;
    }
    lastFlush_ = now;
    startOfPeriod_ = now / kSecondsPerDay * kSecondsPerDay;
    set_crash_log_descriptor(fileno(stream));  // a crash's last line goes where the log goes
    file_ = std::make_unique<File>(stream);
}

std::string LogFile::day_folder(time_t now) const
{
    const struct tm t = local_time(now);
    char date[32];
    std::snprintf(date, sizeof date, "/%4d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return dir_ + date;
}

std::string LogFile::file_name(time_t now) const
{
    const struct tm t = local_time(now);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "_%4d%02d%02d-%2d%02d%02d.log", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return day_folder(now) + "/" + basename_ + stamp;
}

namespace {

// Owns every file installed; at exit it sends lines back to standard output before they close. A
// file replaced by a later init_logging stays open until then: another thread may still be
// writing a line into it.
struct log_file_holder {
    std::atomic<LogFile*> current{nullptr};
    std::mutex files_mutex;
    std::vector<std::unique_ptr<LogFile>> files;
    ~log_file_holder() { Logger::resetOutput(); }
};

log_file_holder g_log_file;

void write_to_log_file(const char* text, int length)
{
    LogFile* file = g_log_file.current.load(std::memory_order_acquire);
    file->append(text, length);
    file->flush();
}

void flush_all_streams() { std::fflush(nullptr); }

}  // namespace

void init_logging()
{
    Logger::setLogLevel(TRACE);
    std::unique_ptr<LogFile> file = std::make_unique<LogFile>(get_log_dir(), "Quorvex");
    LogFile* installed = file.get();
    {
        const std::lock_guard<std::mutex> lock(g_log_file.files_mutex);
        g_log_file.files.push_back(std::move(file));
    }
    g_log_file.current.store(installed, std::memory_order_release);
    Logger::setOutput(write_to_log_file);
    Logger::setFlush(flush_all_streams);
}

}  // namespace quorvex
