#pragma once
// The chat side of the simulated platform: the chat sign-in server ("/login/info", "/login/imsig")
// with the received pictures under "/pic/", and the IM relay that signs agents in with the
// signatures the sign-in server issued.

#include "standins/tim/im_relay.h"
#include "tools/platform_sim/http_listener.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform_sim {

struct chat_settings {
    std::string address = "127.0.0.1";
    uint16_t sign_in_port = 6001;  // 0: one of the system's choice
    uint16_t relay_port = 6002;
    std::string manager_id = "M";  // every agent's manager id
    uint32_t app_id = 1400000001;
    std::string account_type = "8001";
};

class chat_services {
public:
    explicit chat_services(chat_settings settings);  // throws std::runtime_error when a port is taken

    uint16_t sign_in_port() const { return sign_in_->port(); }
    uint16_t relay_port() const { return relay_->port(); }
    std::string sign_in_base() const;
    tim::im_relay& relay() { return *relay_; }
    std::vector<std::string> requests() const;  // the sign-in targets asked so far

private:
    http_answer answer(const std::string& target);

    const chat_settings settings_;
    std::unique_ptr<tim::im_relay> relay_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::unique_ptr<http_listener> sign_in_;  // last: it stops before what it answers from
};

}  // namespace platform_sim
