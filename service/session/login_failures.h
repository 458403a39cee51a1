#pragma once
// The login's error codes as the desktop reads them, and the server reasons that map to them.

#include <cstdint>
#include <string>

namespace quorvex {

enum login_error : int32_t {
    LOGIN_DNS_ERROR = 1,
    LOGIN_REDIRECT_OR_LOGIN_NOCONF_ERROR = 2,
    LOGIN_REJECT_ERROR = 3,
    LOGIN_DB_ERROR = 4,
    LOGIN_TIME_ERROR = 5,
    LOGIN_NAME_PASSWORD_ERROR = 6,
    LOGIN_SERVER_BUSY_ERROR = 7,
    LOGIN_DB_READ_ERROR = 8,
    LOGIN_MONTH_ACCOUNT_ERROR = 9,
    LOGIN_INNER_ERROR = 10,
    LOGIN_REGSERVER_LIST_ERROR = 11,
    LOGIN_CANT_RELOGIN_ERROR = 12,
    LOGIN_ACD_INNER_ERROR = 14,
    LOGIN_ACD_UNKNOWN_ERROR = 15,
    LOGIN_ACD_OTHER_ERROR = 16,
    LOGIN_ACD_NOCONF_ERROR = 17,
    LOGIN_REG_NOCONF_ERROR = 18,
    LOGIN_LOGIN_ARG_ERROR = 19,
    LOGIN_NAME_PASSWORD_SPELL_ERROR = 20,
};

// The code's name; "ERROR_CODE_NOT_FOUND" for a code without one.
std::string login_error_name(int32_t code);

// "error:<code>", the form of error texts in event 17.
std::string format_error_code(int32_t code);

// The database reason, which the login retries through the redirect step instead of failing.
bool is_database_reason(const std::string& reason);
// The code of a login server's refusal other than the database reason.
int32_t login_server_reason_code(const std::string& reason);

// What the desktop shows for an ACD refusal, and its code.
std::string acd_reason_text(const std::string& reason);
int32_t acd_reason_code(const std::string& reason);

}  // namespace quorvex
