#pragma once
// The login action: redirect server, login server (account check and the agent's configuration),
// trunk settings, register server, then the ACD. Every reply is kept in the agent's configuration
// record; every step is reported to the desktop. Each reply is taken only in the step that waits
// for it, so that a repeated reply changes nothing.

#include "service/session/action.h"

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

namespace quorvex {

class conf;
class login_info;


class login : public action {
public:
    static constexpr const char* kName = "login action";
    static constexpr uint16_t kRedirectPort = 8762;
    static constexpr uint16_t kRedirectAltPort = 28000;

    // The steps in order; a reply is handled only in its own step.
    enum class step {
        redirect, user_login, notify_login, park_reasons, increment_funcs, trunk_settings, register_service,
        wait_desktop, acd, done
    };

    login(action_user* user, agent* owner, std::shared_ptr<transport_client> transport);
    ~login() override;

    void start() override;
    const message_map* get_message_map() const override;
    bool on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                            const std::shared_ptr<ext_timer>& timer) override;

    step current_step() const { return step_; }
    int32_t retry_count() const { return retry_count_; }

    // Reply handlers, in the order the steps run.
    bool on_search_platform_conf(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*, int32_t,
                                 uint32_t, uint16_t);
    bool on_user_login_succ(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*, int32_t,
                            uint32_t, uint16_t);
    bool on_user_login_failed(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*, int32_t,
                              uint32_t, uint16_t);
    bool on_notify_agent_login_conf(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*,
                                    int32_t, uint32_t, uint16_t);
    bool on_get_park_reasons_conf(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*, int32_t,
                                  uint32_t, uint16_t);
    bool on_query_increment_func_conf(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*,
                                      int32_t, uint32_t, uint16_t);
    bool on_SIPCCMsg_Login_NotifyAgentLogin2Conf(const std::shared_ptr<transport_client>&, int32_t, int32_t,
                                                 const char*, int32_t, uint32_t, uint16_t);
    bool on_get_service_conf(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*, int32_t,
                             uint32_t, uint16_t);
    bool on_one_key_switch_get_service_conf(const std::shared_ptr<transport_client>&, int32_t, int32_t,
                                            const char*, int32_t, uint32_t, uint16_t);
    bool on_logon_again(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*, int32_t, uint32_t,
                        uint16_t);
    bool on_agent_login_succ(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*, int32_t,
                             uint32_t, uint16_t);
    bool on_agent_login_failed(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*, int32_t,
                               uint32_t, uint16_t);
    bool on_force_logout(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*, int32_t,
                         uint32_t, uint16_t);

private:
    void send_search_platform(uint32_t address);
    void send_user_login(uint32_t address);
    void send_notify_agent_login();
    void send_get_park_reasons();
    void send_query_increment_func();
    void request_register_service();
    void send_get_service();
    void send_agent_login(uint16_t local_port);
    uint16_t local_port() const;
    uint32_t current_redirect_address() const;
    void next_redirect_address();
    bool from_server(uint32_t server_ip, uint16_t server_port, uint32_t ip, uint16_t port) const;

    // Trunk and out-dial settings (trunk_settings.cpp).
    void send_notify_agent_login2();
    void merge_trunk_page(const Json::Value& page);
    void apply_trunk_pages();
    void finish_trunk_settings(bool received);

    // Failures and retries (login_retries.cpp).
    void fail_with_code(int32_t code);
    void retry_search_platform();
    void on_search_platform_timeout();
    void retry_user_login(uint32_t address);
    void on_login_server_timeout();
    void on_register_server_timeout();
    void on_acd_timeout();
    void wipe_password();

    conf& conf_;
    quorvex::login_info& info_;
    std::string password_;  // taken from the login settings; wiped when the login ends
    step step_ = step::redirect;
    bool user_login_answered_ = false;
    bool agent_login_resend_armed_ = false;
    uint64_t agent_login_resend_timer_ = 0;
    int32_t retry_count_ = 0;
    uint64_t trunk_timer_id_ = 0;
    int32_t trunk_pages_received_ = 0;
    bool trunk_pages_done_ = false;
    Json::Value trunk_pages_;
};

}  // namespace quorvex
