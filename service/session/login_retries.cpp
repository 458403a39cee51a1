// The login's failure side: which timed-out request retries, tries another server or gives up.

#include "service/foundation/Logging.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent.h"
#include "service/session/decode_message.h"
#include "service/session/login.h"
#include "service/session/login_failures.h"
#include "service/session/login_info.h"

namespace quorvex {

namespace {

constexpr int16_t kLoginFailure = 4;

}  // namespace

void login::wipe_password()
{
    // Overwritten in place: a plain clear may leave the bytes in the freed buffer.
    std::fill(password_.begin(), password_.end(), '\0');
    password_.clear();
}

// The one way out for a failed login: the password goes first, then the desktop gets the code's
// name, and the action reports its failure last. Callers return right after it.
void login::fail_with_code(int32_t code)
{
    wipe_password();
    owner()->notify_event_user_login_info(kLoginFailure, login_error_name(code));
    failed();
}

// Every time-out of the login is decided here; none of its requests is simply re-sent.
bool login::on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request, const std::shared_ptr<ext_timer>&)
{
    // True means that the time-out has been dealt with here; a request type not listed gives
    // false.
    switch (request->request_type) {
    case Type_Redirect_SearchPlatform:
        on_search_platform_timeout();
        return true;
    case Type_Client_UserLogin:
    case Type_Client_NotifyAgentLogin:
    case Type_Client_QueryIncrementFunc:
    case Type_Client_GetParkReasons:
        on_login_server_timeout();
        return true;
    // Taken without a retry or a failure, so a missing answer to this request does not end the
    // login here.
    case Type_Client_NotifyAgentLogin2:
        return true;
    case Type_OneKeySwitch_GetService:
        on_register_server_timeout();
        return true;
    case Type_Client_AgentLogin:
        on_acd_timeout();
        return true;
    // Fails at the first time-out, unlike the requests above.
    case Type_Redirect_GetService:
        fail_with_code(LOGIN_REGSERVER_LIST_ERROR);
        return true;
    default:
        return false;
    }
}

// Counts before it tests, which allows one retry: the first call raises the count from 0 to 1 and
// sends, the next raises it to 2 and fails the login.
void login::retry_search_platform()
{
    ++retry_count_;
    if (retry_count_ < 2) {
        // The candidate moves on only while the configuration holds no redirect address.
        if (conf_.serverAddresses[conf::kRedirectAddress] == 0) next_redirect_address();
        send_search_platform(current_redirect_address());
        return;
    }
    LOG_INFO << "登录失败，redirect或login重试次数过多";
    fail_with_code(LOGIN_REDIRECT_OR_LOGIN_NOCONF_ERROR);
}

void login::on_search_platform_timeout()
{
    // With a typed login server the redirect step may be skipped. The first time-out takes the
    // count from 0 to 1 and asks again; the second sets it back to 0 and sends the login request
    // straight to the current address. With the default hosts the second time-out fails the login
    // instead.
    if (info_.login_server_opt != 0 && retry_count_ >= 1) {
        retry_count_ = 0;
        send_user_login(current_redirect_address());
        return;
    }
    retry_search_platform();
}

// One more try: a count of 0 sends again and becomes 1, and the next time-out fails.
void login::retry_user_login(uint32_t address)
{
    if (retry_count_ < 1) {
        send_user_login(address);
        ++retry_count_;
        return;
    }
    LOG_INFO << "登录失败，访问login server重试次数过多";
    fail_with_code(LOGIN_REDIRECT_OR_LOGIN_NOCONF_ERROR);
}

// A typed server is asked again at its login address. With the default hosts the login goes back
// to the redirect request, and both steps then draw on the same retry count.
void login::on_login_server_timeout()
{
    if (info_.login_server_opt != 0) {
        retry_user_login(conf_.serverAddresses[conf::kLoginAddress]);
    } else {
        retry_search_platform();
    }
}

void login::on_register_server_timeout()
{
    const int32_t count = static_cast<int32_t>(conf_.registerServers.size());
    // Moves to the next register server and wraps: with two servers, index 1 becomes 2 and then 0.
    // An empty list also leaves it at 0.
    if (++conf_.registerServerIndex >= count) conf_.registerServerIndex = 0;
    // Starting from 0, the first two time-outs ask again and the third fails.
    if (retry_count_ <= 1) {
        ++retry_count_;
        request_register_service();
        return;
    }
    LOG_INFO << "登录失败，注册服务器没有响应";
    fail_with_code(LOGIN_REG_NOCONF_ERROR);
}

void login::on_acd_timeout()
{
    if (retry_count_ < 1) {
        send_agent_login(local_port());
        ++retry_count_;
        return;
    }
    LOG_INFO << "登录失败，ACD无响应";
    fail_with_code(LOGIN_ACD_NOCONF_ERROR);
}

bool login::on_user_login_failed(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char* data,
                                 int32_t length, uint32_t, uint16_t)
{
    // A reply that comes outside its step, or that does not decode, is taken as handled and
    // changes nothing.
    if (step_ != step::user_login) return true;
    SIPCCMsg_Login_UserLoginFailed reply;
    if (!decode_and_trace(data, length, reply)) return true;
    const std::string reason = reply.get_reason_text();
    // While no retry has been used, a database refusal starts over at the next redirect address.
    // After a retry it falls through and ends as LOGIN_DB_ERROR.
    if (is_database_reason(reason) && retry_count_ < 1) {
        next_redirect_address();
        send_search_platform(current_redirect_address());
        return true;
    }
    fail_with_code(login_server_reason_code(reason));
    return true;
}

bool login::on_agent_login_failed(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char* data,
                                  int32_t length, uint32_t, uint16_t)
{
    if (step_ != step::acd) return true;
    SIPCCMsg_ACD_AgentLoginFailed reply;
    if (!decode_and_trace(data, length, reply)) return true;
    agent& a = *owner();
    a.notify_event_login(0, 0);
    a.notify_event_agent_login_failed(std::string());
    LOG_INFO << "登录失败,原因：" << reply.failedCause;
    // The desktop sees the translated reason, while the log line above keeps the server's own
    // words.
    a.notify_system_msg("<LC>STRING_AGENT</LC>[" + conf_.agentAccount + "]<LC>STRING_LOGIN_FAIL</LC>," +
                        acd_reason_text(reply.failedCause));
    // Last, because it reports the action's outcome; the events above have to go out before that.
    fail_with_code(acd_reason_code(reply.failedCause));
    return true;
}

}  // namespace quorvex
