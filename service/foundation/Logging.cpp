/*
 * Builds each log line in a Logger object: the constructor writes the time, thread id and level
 * into the stream's buffer, the << operators add the text, and the destructor ends the line and
 * passes it to the installed output function. A piece that doesn't fit is dropped whole. The level
 * and the output, flush and exit functions are atomics shared by all threads, while the formatted
 * second and the thread id are cached per thread.
 */
#include "service/foundation/Logging.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvex {
namespace {

// Indexed by LogLevel, so the order must follow the enum. Each name is padded to six characters
// because kLevelNameLength bytes are copied whatever the level.
const char* const kLevelNames[] = {"TRACE ", "DEBUG ", "INFO  ", "WARN  ", "ERROR ", "FATAL "};
constexpr int kLevelNameLength = 6;
// Room for the longest number: a 64-bit value has up to 20 digits, plus the terminator.
constexpr int kMaxNumberSize = 32;

LogLevel initial_level()
{
    // Only the variable's presence counts, so setting it to 0 also turns tracing on. TRACE wins
    // when both are set.
    if (std::getenv("MUDUO_M_LOG_TRACE")) return TRACE;
    if (std::getenv("MUDUO_LOG_DEBUG")) return DEBUG;
    return INFO;
}

void default_output(const char* text, int length) { std::fwrite(text, 1, static_cast<size_t>(length), stdout); }
void default_flush() { std::fflush(stdout); }
// Not std::exit: FATAL may come from any thread, and static destructors that join threads would
// wait for the very thread that is failing.
void default_fatal_exit() { ::_exit(EXIT_FAILURE); }

// Replaced while other threads write lines.
std::atomic<LogLevel> g_level{initial_level()};
// Initialised with a constant, so lines logged by static constructors elsewhere already find an
// output.
std::atomic<Logger::OutputFunc> g_output{default_output};
std::atomic<Logger::FlushFunc> g_flush{default_flush};
std::atomic<void (*)()> g_fatal_exit{default_fatal_exit};

template <typename T>
int convert(char* out, T value)
{
    // zero points at the '0' in the middle, so negative remainders index to its left and the
    // smallest int needs no negation. For -42 the remainders -2 and -4 give "24", the sign makes
    // it "24-", and the reversal "-42". The do loop makes 0 come out as "0".
    static const char digits[] = "9876543210123456789";
    static const char* zero = digits + 9;
    T i = value;
    char* p = out;
    do {
        int lsd = static_cast<int>(i % 10);
        i /= 10;
        *p++ = zero[lsd];
    } while (i != 0);
    if (value < 0) *p++ = '-';
    *p = '\0';
    std::reverse(out, p);
    return static_cast<int>(p - out);
}

constexpr int kThreadIdWidth = 6;
constexpr int kSecondTextLength = 17;  // "YYYYMMDD HH:MM:SS"

// The thread's id as the line shows it, asked of the kernel once per thread.
const char* thread_id_text()
{
    thread_local char text[kThreadIdWidth + 1] = {};
    // The text is padded to at least six characters and so never starts with a terminator; an
    // empty first byte means this thread has not asked yet.
    if (text[0] == '\0') {
        char full[32];
        std::snprintf(full, sizeof full, "%6ld", static_cast<long>(::syscall(SYS_gettid)));
        // Exactly six characters are kept: 4321 becomes "  4321", and a longer id keeps its first
        // six digits.
        std::memcpy(text, full, kThreadIdWidth);
    }
    return text;
}

// The local date and time of a second, formatted once per second and thread: lines come many a second.
const char* second_text(time_t seconds)
{
    thread_local time_t formatted = -1;
    thread_local char text[kSecondTextLength + 1];
    if (seconds != formatted) {
        struct tm local;
        localtime_r(&seconds, &local);
        char full[64];
        std::snprintf(full, sizeof full, "%4d%02d%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        // The copy leaves out the terminator; the last byte of the zero-initialised thread_local
        // buffer serves as one.
        std::memcpy(text, full, kSecondTextLength);
        formatted = seconds;
    }
    return text;
}

}  // namespace

int convert_int(char* out, int32_t value) { return convert(out, value); }
int convert_uint(char* out, uint32_t value) { return convert(out, value); }
int convert_uint64(char* out, uint64_t value) { return convert(out, value); }

void LogStream::append(const char* data, int length)
{
    // Strictly less, so at least one byte stays free after each append.
    if (length < avail()) {
        std::memcpy(buffer_ + length_, data, static_cast<size_t>(length));
        length_ += length;
    }
}

// Has no room check of its own: callers must first make sure that kMaxNumberSize bytes are
// available.
void LogStream::append_number(const char* digits, int length)
{
    std::memcpy(buffer_ + length_, digits, static_cast<size_t>(length));
    length_ += length;
}

LogStream& LogStream::operator<<(const char* text)
{
    append(text, static_cast<int>(std::strlen(text)));
    return *this;
}

LogStream& LogStream::operator<<(const std::string& text)
{
    append(text.data(), static_cast<int>(text.size()));
    return *this;
}

LogStream& LogStream::operator<<(bool value)
{
    if (avail() >= 2) buffer_[length_++] = value ? '1' : '0';
    return *this;
}

LogStream& LogStream::operator<<(unsigned short value) { return *this << static_cast<unsigned int>(value); }

LogStream& LogStream::operator<<(int value)
{
    // Tested against the largest size, not the actual one, so near the end of the buffer even a
    // short number is left out.
    if (avail() >= kMaxNumberSize) {
        char digits[kMaxNumberSize];
        append_number(digits, convert_int(digits, value));
    }
    return *this;
}

LogStream& LogStream::operator<<(unsigned int value)
{
    if (avail() >= kMaxNumberSize) {
        char digits[kMaxNumberSize];
        append_number(digits, convert_uint(digits, value));
    }
    return *this;
}

LogStream& LogStream::operator<<(unsigned long long value)
{
    if (avail() >= kMaxNumberSize) {
        char digits[kMaxNumberSize];
        append_number(digits, convert_uint64(digits, value));
    }
    return *this;
}

void Logger::SourceFile::trim()
{
    // "service/a.cpp" becomes "a.cpp"; a name without a slash stays as it is. data still points
    // into the original string, which must outlive this object.
    if (const char* slash = std::strrchr(data, '/')) {
        data = slash + 1;
        size = static_cast<int>(std::strlen(data));
    }
}

Logger::Logger(SourceFile file, int line, LogLevel level) : level_(level), line_(line), basename_(file)
{
    start_line();
}

void Logger::start_line()
{
    using namespace std::chrono;
    // Counted in units of 100 ns. 17000000001234560 gives second 1700000000 and, divided by 10000
    // and taken modulo 1000, 123 milliseconds.
    time_ = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() * 10;
    const time_t seconds = static_cast<time_t>(time_ / 10000000);
    const int millis = static_cast<int>((time_ / 10000) % 1000);
    stream_.append(second_text(seconds), kSecondTextLength);
    // The digits are written one by one to keep leading zeros: 7 ms gives ".007 ". The array has
    // no terminator, so its sizeof is the text's length.
    const char fraction[] = {'.', static_cast<char>('0' + millis / 100), static_cast<char>('0' + millis / 10 % 10),
                             static_cast<char>('0' + millis % 10), ' '};
    stream_.append(fraction, sizeof fraction);
    stream_.append(thread_id_text(), kThreadIdWidth);
    stream_.append(" ", 1);
    if (stream_.avail() > kLevelNameLength) stream_.append(kLevelNames[level_], kLevelNameLength);
}

Logger::~Logger()
{
    if (stream_.avail() > 1) stream_.append("\n", 1);
    g_output.load()(stream_.data(), stream_.length());
    // The flush must come before the exit, because _exit does not write out stdio buffers and the
    // fatal line would be lost.
    if (level_ == FATAL) {
        g_flush.load()();
        g_fatal_exit.load()();
    }
}

// Relaxed order is enough, as no other data is published through the level.
LogLevel Logger::logLevel() { return g_level.load(std::memory_order_relaxed); }
void Logger::setLogLevel(LogLevel level) { g_level = level; }
void Logger::setOutput(OutputFunc output) { g_output = output; }
// Passes the text on as given, with no prefix and no added newline.
void Logger::write(const char* text, int length) { g_output.load()(text, length); }
void Logger::setFlush(FlushFunc flush) { g_flush = flush; }

// Puts back only the output and the flush; the level and the fatal exit stay as set.
void Logger::resetOutput()
{
    g_output = default_output;
    g_flush = default_flush;
}
void Logger::setFatalExit(void (*fatal_exit)()) { g_fatal_exit = fatal_exit; }

}  // namespace quorvex
