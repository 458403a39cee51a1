#pragma once
// Collects the log lines written while it lives.

#include "service/foundation/Logging.h"

#include <cstdio>
#include <mutex>
#include <string>

class log_capture {
public:
    log_capture()
    {
        const std::lock_guard<std::mutex> lock(mutex());
        text().clear();
        quorvex::Logger::setOutput(&append);
    }
    ~log_capture() { quorvex::Logger::setOutput(&to_stdout); }

    std::string lines() const
    {
        const std::lock_guard<std::mutex> lock(mutex());
        return text();
    }

private:
    // Never destroyed: a thread that outlives the test may still log while the program exits.
    static std::mutex& mutex()
    {
        static std::mutex* m = new std::mutex;
        return *m;
    }
    static std::string& text()
    {
        static std::string* t = new std::string;
        return *t;
    }
    static void append(const char* data, int length)
    {
        const std::lock_guard<std::mutex> lock(mutex());
        text().append(data, static_cast<size_t>(length));
    }
    static void to_stdout(const char* data, int length) { std::fwrite(data, 1, static_cast<size_t>(length), stdout); }
};
