#pragma once
// The request tracker of one action: it sends through the action's transport, keeps every request
// that waits for its reply with a re-send timer, forgets a request once a reply of its kind comes,
// and ends the action through its overall timer.

#include "service/foundation/messaging/transaction_interface.h"
#include "service/foundation/messaging/transport_client.h"
#include "service/protocol/SIPCCMessage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quorvex {

// A named one-shot timer; destroying it cancels it.
class ext_timer {
public:
    static constexpr int32_t kIdleInterval = 500;

    explicit ext_timer(std::string name) : name_(std::move(name)) {}
    ~ext_timer() { stop(); }
    ext_timer(const ext_timer&) = delete;
    ext_timer& operator=(const ext_timer&) = delete;

    void start(int32_t ms, std::function<void()> callback);
    void stop();

    const std::string& name() const { return name_; }
    uint64_t id() const { return id_; }
    int32_t interval() const { return interval_; }

private:
    std::string name_;
    uint64_t id_ = 0;
    int32_t interval_ = kIdleInterval;
};

// One request waiting for its reply.
struct ext_ipcc_message {
    int32_t request_class = 0;
    int32_t request_type = 0;
    uint32_t ip = 0;    // network order
    uint16_t port = 0;  // network order
    std::shared_ptr<SIPCCMessage> message;
    int32_t expiry_count = 0;
};

// A received reply as the request table matches it.
struct reply_key {
    int32_t msg_class;
    int32_t msg_type;
    uint32_t ip;
    uint16_t port;
};

class transaction : public transaction_interface, public std::enable_shared_from_this<transaction> {
public:
    static constexpr int32_t kResendInterval = 5000;      // ms
    static constexpr int32_t kTestNetResendInterval = 1500;  // ms, the agent's network test
    static constexpr int kMaxSends = 10;                  // per reliable-UDP packet

    using overall_timeout_callback = std::function<void()>;
    // True gives the request up.
    using request_timeout_callback =
        std::function<bool(const std::shared_ptr<ext_ipcc_message>&, const std::shared_ptr<ext_timer>&)>;
    using pending_map = std::map<std::shared_ptr<ext_ipcc_message>, std::shared_ptr<ext_timer>>;

    transaction(std::string name, std::shared_ptr<transport_client> transport, overall_timeout_callback on_timeout,
                request_timeout_callback on_request_timeout);

    bool active() const override { return active_; }
    void add_pending(std::shared_ptr<SIPCCMessage> message, uint32_t ip, uint16_t port) override;
    bool send(std::shared_ptr<SIPCCMessage> message, uint32_t ip, uint16_t port, bool direct) override;

    std::shared_ptr<transport_client> get_transport() const { return transport_; }
    void start_timer();
    void remove_pending(const std::shared_ptr<ext_ipcc_message>& request);
    // Forgets the first pending request that this reply answers; true when there was one.
    bool clear_answered(const reply_key& reply);

    // The owner arms and disarms the transaction directly.
    void set_active(bool active) { active_ = active; }
    void set_interval(int32_t ms) { interval_ = ms; }
    int32_t interval() const { return interval_; }
    void drop_overall_timer() { overall_timer_.reset(); }
    // The owner is going: no callback may reach it any more.
    void detach();

    const std::string& name() const { return name_; }
    const pending_map& pending() const { return pending_; }

private:
    void on_request_timer(const std::shared_ptr<ext_ipcc_message>& request);
    void on_overall_timer();
    void arm_request_timer(const std::shared_ptr<ext_ipcc_message>& request, int32_t ms);

    std::string name_;
    pending_map pending_;
    std::shared_ptr<ext_timer> overall_timer_;
    bool active_ = false;
    int32_t interval_ = 0;
    std::shared_ptr<transport_client> transport_;
    overall_timeout_callback on_timeout_;
    request_timeout_callback on_request_timeout_;
};

// The first pending request in map order that the reply answers, or last. The sender is not compared.
transaction::pending_map::const_iterator find_pending_request(transaction::pending_map::const_iterator first,
                                                              transaction::pending_map::const_iterator last,
                                                              const reply_key& reply);
// The server kind of the first table row for this request; 0 when none.
int32_t request_server_kind(int32_t request_class, int32_t request_type);
// Whether the table pairs the reply with the request.
bool reply_answers(int32_t request_class, int32_t request_type, int32_t reply_class, int32_t reply_type);

}  // namespace quorvex
