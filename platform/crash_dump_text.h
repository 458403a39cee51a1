#pragma once
// Texts built inside a fatal-signal handler: fixed buffers, no allocation, no lock, no stdio. Everything
// here is async-signal-safe.

#include <cstddef>
#include <cstdint>

namespace platform::crash_dump {

// A fixed buffer of text; what does not fit is cut off. Always NUL-terminated.
class text {
public:
    static constexpr size_t kCapacity = 8192;

    text& add(const char* piece);
    text& add(const char* piece, size_t length);
    text& number(long long value, int width = 0, char fill = ' ');  // decimal, right-aligned in `width`
    text& hex(uintptr_t value);                                     // "0x" and 16 hexadecimal digits

    const char* c_str() const { return buffer_; }
    size_t size() const { return length_; }

private:
    char buffer_[kCapacity] = {};
    size_t length_ = 0;
};

struct local_time {
    int year, month, day, hour, minute, second, millisecond;
};

// Reads the machine's UTC offset for local_now. Called when the handlers are installed, outside any
// handler; a daylight-saving change after that is not followed.
void read_utc_offset();

// The wall clock in local time by the offset read last.
local_time local_now();

// Writes all bytes, going on after interruptions and short writes. 0, else the errno of the failure.
int write_all(int fd, const char* data, size_t length);

}  // namespace platform::crash_dump
