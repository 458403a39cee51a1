/*
 * Turns the text of a log request into checked values. requested_log_days reads eight numbers,
 * takes two dates from them, checks both against the calendar, and then steps from the first to
 * the last as plain day numbers, turning each back into text. Counting in days lets month ends and
 * leap days come out right without special cases. valid_upload_address is an independent check.
 */
#include "service/foundation/messaging/logTrans/log_request.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace quorvex {
namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 9999;
constexpr long long kNumberCap = 1000000000000LL;  // far beyond any date part; stops overflow

struct date {
    long long year, month, day;
};

// The cast matters because the ctype functions are undefined for negative char values.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// One "%d" of scanf: blanks, a sign, then at least one digit.
bool read_number(const char*& p, long long& out)
{
    while (is_space(*p)) ++p;
    // The digit must follow the sign directly, so "- 5" fails. The pointer has then moved past the
    // sign, which does no harm as the caller stops reading.
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!is_digit(*p)) return false;
    long long value = 0;
    // Capping at each digit keeps value * 10 + 9 within 64 bits however long the digit run is.
    for (; is_digit(*p); ++p) value = std::min(value * 10 + (*p - '0'), kNumberCap);
    out = negative ? -value : value;
    return true;
}

// The eight numbers of "%d-%d-%d %d|%d-%d-%d %d", read as scanf reads them: the first mismatch ends the
// reading and leaves the numbers after it at 0.
std::array<long long, 8> read_description(const std::string& description)
{
    static const char kPattern[] = "#-#-# #|#-#-# #";  // '#' a number, ' ' any blanks
    std::array<long long, 8> numbers{};
    const char* p = description.c_str();
    size_t next = 0;
    for (const char* f = kPattern; *f != '\0'; ++f) {
        if (*f == '#') {
            // A failed read leaves its number untouched, hence at the initial 0. The dash between
            // numbers is consumed as a separator, so "2024-1" gives month 1, while "2024--1" gives
            // -1, which the calendar check refuses.
            if (!read_number(p, numbers[next])) break;
            ++next;
        } else if (*f == ' ') {
            while (is_space(*p)) ++p;
        } else if (*p == *f) {
            ++p;
        } else {
            break;
        }
    }
    return numbers;
}

bool is_leap(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool is_calendar_date(const date& d)
{
    static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked here because it indexes the table below.
    if (d.year < kFirstYear || d.year > kLastYear || d.month < 1 || d.month > 12 || d.day < 1) return false;
    const int last = kDaysInMonth[d.month - 1] + (d.month == 2 && is_leap(d.year) ? 1 : 0);
    return d.day <= last;
}

// Days since 1970-01-01 of a calendar date, and back.
long long days_from_civil(const date& d)
{
    // Years are counted from March, which puts the leap day at the very end: January and February
    // belong to the year before. For 2000-03-01 the era is 5 and the day of the era 0, giving 5 *
    // 146097 - 719468 = 11017.
    const long long y = d.year - (d.month <= 2 ? 1 : 0);
    const long long era = y / 400;
    const long long year_of_era = y - era * 400;
    const long long day_of_year = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

date civil_from_days(long long days)
{
    // Undoes the sum above: 11017 becomes 730485, which is era 5, day 0, and so 2000-03-01 again.
    days += 719468;
    const long long era = days / 146097;
    const long long day_of_era = days - era * 146097;
    // The leap days are taken out before dividing by 365. On the last day of an era, 146096 - 100
    // + 4 - 1 = 145999 gives year 399, where 146096 / 365 would give 400.
    const long long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long shifted_month = (5 * day_of_year + 2) / 153;
    date d;
    d.day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    d.month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    d.year = year_of_era + era * 400 + (d.month <= 2 ? 1 : 0);
    return d;
}

std::string day_text(const date& d)
{
    // Ten characters and the terminator fit, as the checked range keeps years to four digits.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(d.year), static_cast<int>(d.month),
                  static_cast<int>(d.day));
    return text;
}

}  // namespace

bool valid_upload_address(const std::string& address)
{
    return address.find('@') != std::string::npos && address.size() <= kMaxUploadAddress;
}

std::optional<std::vector<std::string>> requested_log_days(const std::string& description)
{
    const std::array<long long, 8> n = read_description(description);
    // Numbers 3 and 7 are the hours and are passed over.
    const date start{n[0], n[1], n[2]};
    const date end{n[4], n[5], n[6]};
    if (!is_calendar_date(start) || !is_calendar_date(end)) return std::nullopt;
    const long long first = days_from_civil(start);
    const long long span = days_from_civil(end) - first;
    if (span < 0) return std::nullopt;

    std::vector<std::string> days;
    // Both ends are included: 2024-02-28 to 2024-03-01 has span 2 and gives three days. A longer
    // range keeps its earliest days.
    for (long long i = 0; i <= span && i < kMaxLogDays; ++i) days.push_back(day_text(civil_from_days(first + i)));
    return days;
}

}  // namespace quorvex
