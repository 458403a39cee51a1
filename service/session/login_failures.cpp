/*
 * Maps server refusals to the login's error codes, and the codes to the names and texts that the
 * desktop reads. The servers send free text, so a code is found by searching that text for known
 * fragments, row by row, while a display text needs the whole reason to match. The tables are
 * constant and the functions keep no state, so they may be called in any order. A refusal passes
 * through a code look-up first and the name look-up second before the desktop hears of it.
 */
#include "service/session/login_failures.h"

#include <utility>

namespace quorvex {

namespace {

struct code_name {
    int32_t code;
    const char* name;
};

// Code 13 has no row, so looking it up ends at the fallback name.
constexpr code_name kNames[] = {
    {1, "LOGIN_DNS_ERROR"},
    {2, "LOGIN_REDIRECT_OR_LOGIN_NOCONF_ERROR"},
    {3, "LOGIN_REJECT_ERROR"},
    {4, "LOGIN_DB_ERROR"},
    {5, "LOGIN_TIME_ERROR"},
    {6, "LOGIN_NAME_PASSWORD_ERROR"},
    {7, "LOGIN_SERVER_BUSY_ERROR"},
    {8, "LOGIN_DB_READ_ERROR"},
    {9, "LOGIN_MONTH_ACCOUNT_ERROR"},
    {10, "LOGIN_INNER_ERROR"},
    {11, "LOGIN_REGSERVER_LIST_ERROR"},
    {12, "LOGIN_CANT_RELOGIN_ERROR"},
    {14, "LOGIN_ACD_INNER_ERROR"},
    {15, "LOGIN_ACD_UNKNOWN_ERROR"},
    {16, "LOGIN_ACD_OTHER_ERROR"},
    {17, "LOGIN_ACD_NOCONF_ERROR"},
    {18, "LOGIN_REG_NOCONF_ERROR"},
    {19, "LOGIN_LOGIN_ARG_ERROR"},
    {20, "LOGIN_NAME_PASSWORD_SPELL_ERROR"},
};

const char* const kDatabase = "数据库";

// Tested in this order; the first reason the text holds decides.
const std::pair<const char*, int32_t> kLoginServerReasons[] = {
    {"禁止登录", LOGIN_REJECT_ERROR},       {"时间异常", LOGIN_TIME_ERROR},
    {"服务器忙", LOGIN_NAME_PASSWORD_ERROR}, {"访问失败", LOGIN_DB_READ_ERROR},
    {"密码", LOGIN_NAME_PASSWORD_ERROR},     {"月账号", LOGIN_MONTH_ACCOUNT_ERROR},
};

const std::pair<const char*, int32_t> kAcdReasons[] = {
    {"工作状态", LOGIN_CANT_RELOGIN_ERROR},
    {"坐席账号为空", LOGIN_NAME_PASSWORD_ERROR},
    {"登录异常", LOGIN_ACD_INNER_ERROR},
};

// Whole reasons the desktop shows in its own words.
const std::pair<const char*, const char*> kAcdTexts[] = {
    {"AgentID为空", "<LC>STRING_AGENT_COUNT_EMPTY</LC>"},
    {"坐席账号为空", "<LC>STRING_AGENT_COUNT_EMPTY</LC>"},
    {"此座席已登录，且处于工作状态", "<LC>STRING_HAS_LOGIN_SUC</LC>"},
    {"登陆异常，请稍后重试", "<LC>STRING_ACD_LOGIN_ERROR</LC>"},
};

bool holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string login_error_name(int32_t code)
{
    for (const code_name& row : kNames)
        if (row.code == code) return row.name;
    return "ERROR_CODE_NOT_FOUND";
}

std::string format_error_code(int32_t code) { return "error:" + std::to_string(code); }

bool is_database_reason(const std::string& reason) { return holds(reason, kDatabase); }

int32_t login_server_reason_code(const std::string& reason)
{
    // Tested ahead of the table: a text that holds both 数据库 and 访问失败 gives LOGIN_DB_ERROR, not
    // LOGIN_DB_READ_ERROR.
    if (is_database_reason(reason)) return LOGIN_DB_ERROR;
    for (const auto& row : kLoginServerReasons)
        if (holds(reason, row.first)) return row.second;
    return LOGIN_INNER_ERROR;
}

std::string acd_reason_text(const std::string& reason)
{
    for (const auto& row : kAcdTexts)
        if (reason == row.first) return row.second;
    // A reason without a row is shown just as the server sent it.
    return reason;
}

// The reason 此座席已登录，且处于工作状态 holds 工作状态 and so gives 12. With no match, an empty reason gives 15
// and other text gives 16.
int32_t acd_reason_code(const std::string& reason)
{
    for (const auto& row : kAcdReasons)
        if (holds(reason, row.first)) return row.second;
    return reason.empty() ? LOGIN_ACD_UNKNOWN_ERROR : LOGIN_ACD_OTHER_ERROR;
}

}  // namespace quorvex
