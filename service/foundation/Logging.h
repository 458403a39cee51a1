#pragma once
// The service's log line: a Logger is made at a log site, the site streams into it, and when the
// statement ends the finished line goes to the process-wide output function.

#include <cstdint>
#include <cstring>
#include <string>

namespace quorvex {

enum LogLevel { TRACE = 0, DEBUG = 1, INFO = 2, WARN = 3, ERROR = 4, FATAL = 5 };

// Fixed line buffer: a piece is appended whole or not at all.
class LogStream {
public:
    static constexpr int kSize = 4000;

    LogStream& operator<<(const char* text);
    LogStream& operator<<(const std::string& text);
    LogStream& operator<<(bool value);
    LogStream& operator<<(unsigned short value);
    LogStream& operator<<(int value);
    LogStream& operator<<(unsigned int value);
    LogStream& operator<<(unsigned long long value);

    void append(const char* data, int length);  // whole piece when it fits, else nothing
    int avail() const { return kSize - length_; }
    const char* data() const { return buffer_; }
    int length() const { return length_; }

private:
    void append_number(const char* digits, int length);

    char buffer_[kSize];
    int length_ = 0;
};

int convert_int(char* out, int32_t value);
int convert_uint(char* out, uint32_t value);
int convert_uint64(char* out, uint64_t value);

class Logger {
public:
    // The name of a log site's source file, cut to the part after its last '/'.
    struct SourceFile {
        template <int N>
        SourceFile(const char (&literal)[N]) : data(literal), size(N - 1) { trim(); }
        explicit SourceFile(const char* name) : data(name), size(static_cast<int>(std::strlen(name))) { trim(); }
        void trim();
        const char* data;
        int size;
    };

    using OutputFunc = void (*)(const char* text, int length);
    using FlushFunc = void (*)();

    Logger(SourceFile file, int line, LogLevel level);
    ~Logger();
    LogStream& stream() { return stream_; }

    static LogLevel logLevel();
    static void setLogLevel(LogLevel level);
    static void setOutput(OutputFunc output);
    static void setFlush(FlushFunc flush);
    static void resetOutput();  // back to standard output, as before start-up
    // A finished line made elsewhere (a child process's log) to the output, as it is.
    static void write(const char* text, int length);
    // How a FATAL line ends the process; tests replace it to observe the exit.
    static void setFatalExit(void (*fatal_exit)());

private:
    void start_line();

    int64_t time_;  // 100-ns units since 1970 UTC
    LogStream stream_;
    LogLevel level_;
    int line_;
    SourceFile basename_;
};

}  // namespace quorvex

#define LOG_TRACE if (::quorvex::Logger::logLevel() <= ::quorvex::TRACE) \
    ::quorvex::Logger(__FILE__, __LINE__, ::quorvex::TRACE).stream()
#define LOG_DEBUG if (::quorvex::Logger::logLevel() <= ::quorvex::DEBUG) \
    ::quorvex::Logger(__FILE__, __LINE__, ::quorvex::DEBUG).stream()
#define LOG_INFO if (::quorvex::Logger::logLevel() <= ::quorvex::INFO) \
    ::quorvex::Logger(__FILE__, __LINE__, ::quorvex::INFO).stream()
#define LOG_WARN ::quorvex::Logger(__FILE__, __LINE__, ::quorvex::WARN).stream()
#define LOG_ERROR ::quorvex::Logger(__FILE__, __LINE__, ::quorvex::ERROR).stream()
#define LOG_FATAL ::quorvex::Logger(__FILE__, __LINE__, ::quorvex::FATAL).stream()
