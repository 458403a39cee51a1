/*
 * Builds text and reads the clock without allocating, for code that runs in a signal handler.
 * number and hex form their digits in a small local array and pass them through add, which does
 * the cutting off. read_utc_offset has to run beforehand, outside a handler, because localtime_r
 * may take locks; local_now then needs only the clock and plain arithmetic.
 */
#include "platform/crash_dump_text.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace platform::crash_dump {
namespace {

long g_utc_offset = 0;  // seconds east of UTC

// The calendar date of a count of days since 1970-01-01 (proleptic Gregorian).
void civil_from_days(long long days, int& year, int& month, int& day)
{
    // Counts from 0000-03-01, so that a leap day is the last day of its year, in eras of 400 years
    // or 146097 days. Day 0 becomes 719468: era 4, day 135080 of it, year 369, day 306 of that
    // year, shifted month 10, which gives 1 January 1970.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long of_era = days - era * 146097;
    const long long year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const long long day_of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long shifted_month = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

text& text::add(const char* piece) { return add(piece, std::strlen(piece)); }

text& text::add(const char* piece, size_t length)
{
    // length_ never exceeds kCapacity - 1, so room cannot wrap below zero and the NUL has its
    // place.
    const size_t room = kCapacity - 1 - length_;
    const size_t n = length < room ? length : room;
    std::memcpy(buffer_ + length_, piece, n);
    length_ += n;
    buffer_[length_] = '\0';
    return *this;
}

text& text::number(long long value, int width, char fill)
{
    char digits[24];
    int n = 0;
    const unsigned long long bits = static_cast<unsigned long long>(value);
    // Negating as unsigned also works for the smallest long long, whose magnitude does not fit a
    // long long.
    unsigned long long magnitude = value < 0 ? 0ULL - bits : bits;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[n++] = '-';
    for (int pad = width - n; pad > 0; --pad) add(&fill, 1);
    while (n > 0) add(&digits[--n], 1);
    return *this;
}

text& text::hex(uintptr_t value)
{
    static const char kDigits[] = "0123456789abcdef";
    char digits[2 + 2 * sizeof value];
    digits[0] = '0';
    digits[1] = 'x';
    for (size_t i = 0; i < 2 * sizeof value; ++i) digits[sizeof digits - 1 - i] = kDigits[(value >> (4 * i)) & 0xf];
    return add(digits, sizeof digits);
}

void read_utc_offset()
{
    const time_t now = std::time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local)) g_utc_offset = local.tm_gmtoff;
}

local_time local_now()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const long long seconds = static_cast<long long>(now.tv_sec) + g_utc_offset;
    long long days = seconds / 86400;
    long long of_day = seconds % 86400;
    // Division rounds toward zero: -1 second gives day 0 and remainder -1, corrected here to day
    // -1 and 86399, or 23:59:59.
    if (of_day < 0) {
        of_day += 86400;
        --days;
    }
    local_time t;
    civil_from_days(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(of_day / 3600);
    t.minute = static_cast<int>(of_day / 60 % 60);
    t.second = static_cast<int>(of_day % 60);
    t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

int write_all(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // write sets no errno when it returns 0, and trying again could loop forever.
        if (n == 0) return EIO;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace platform::crash_dump
