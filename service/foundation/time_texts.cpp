/*
 * Formats the local time taken at the call, so two calls around a second's end or midnight may
 * disagree.
 */
#include "service/foundation/time_texts.h"

#include <cstdio>
#include <ctime>

namespace quorvex {
namespace {

struct tm local_now()
{
    // localtime_r fills the caller's own struct, so concurrent calls share no static buffer.
    const time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return local;
}

}  // namespace

std::string now_datetime_string()
{
    const struct tm t = local_now();
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as 2024-01.
    std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string now_date_string()
{
    const struct tm t = local_now();
    char text[32];
    std::snprintf(text, sizeof text, "%4d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return text;
}

std::string now_time_hhmmss()
{
    const struct tm t = local_now();
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

}  // namespace quorvex
