#pragma once
// One operation of the agent that talks to the platform. An action receives the replies of its
// requests through its own message map, sends through its transaction, and ends in exactly one of
// four outcomes, which it reports to its user as the last thing it does.

#include "service/foundation/codec_table.h"
#include "service/foundation/messaging/transport_client.h"
#include "service/session/ipccmsg_target.h"
#include "service/session/transaction.h"

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace quorvex {

class agent;

// A cancel reason or a call attribute: copying copies the value.
using any = std::any;

class action_user {
public:
    virtual ~action_user() = default;
    virtual void on_action_finished() = 0;
    virtual void on_action_canceled(any reason) = 0;
    virtual void on_action_failed() = 0;
    virtual void on_action_timeout() = 0;
};

// A one-byte switch whose turn runs a function only on a change.
class state_flag {
public:
    bool turn_on(const std::function<void()>& fn);
    bool turn_off(const std::function<void()>& fn);
    bool is_on() const { return on_; }

private:
    bool on_ = false;
};

class action : public ipccmsg_target, public std::enable_shared_from_this<action> {
public:
    static constexpr int32_t kDefaultTimeout = 32000;  // ms
    static constexpr const char* kDialPstnName = "dial pstn action";

    action(action_user* user, agent* owner, std::string name, std::shared_ptr<transport_client> transport);
    ~action() override;

    bool on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                    const char* data, int32_t length, uint32_t ip, uint16_t port) override;
    virtual void set_timeout(int32_t ms);
    virtual void start();
    virtual int32_t get_kind() const { return kind_; }
    virtual void cancel(any reason);
    virtual void on_timer_expired();
    // False re-sends the request.
    virtual bool on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                                    const std::shared_ptr<ext_timer>& timer);

    void stop_transaction();
    void cancel_once(any reason);
    // The policy of actions that give up at a request's first expiry.
    void end_if_request_timed_out(const std::shared_ptr<ext_ipcc_message>& request);

    const std::string& name() const { return name_; }
    const std::shared_ptr<transaction>& get_transaction() const { return transaction_; }
    agent* owner() const { return owner_; }
    action_user* user() const { return user_; }
    bool armed() const { return armed_; }
    bool cancel_requested() const { return cancel_requested_; }
    void set_cancel_requested() { cancel_requested_ = true; }
    bool outcome_reported() const { return outcome_reported_; }

protected:
    // A reply from a sender other than the one asked, or one not awaited now, is dropped with a log
    // line before it can clear a pending request; true when it was dropped.
    bool drop_unexpected_reply(bool from_expected_sender, bool awaited, int32_t msg_class, int32_t msg_type,
                               uint32_t ip, uint16_t port) const;
    void finished();
    void canceled(any reason);
    void failed();
    void timeout();

    int32_t kind_ = -1;

private:
    bool forward_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                                 const std::shared_ptr<ext_timer>& timer);
    // False, with a log line, when an outcome was reported already.
    bool begin_outcome(const char* outcome);

    std::string name_;
    std::shared_ptr<transaction> transaction_;
    action_user* user_;
    agent* owner_;
    bool armed_ = false;
    bool cancel_requested_ = false;
    bool outcome_reported_ = false;
};

using media_desc = std::pair<std::string, std::string>;  // {"p", transport} or {"c", codec}

media_desc make_media_desc_protocol(const std::string& transport);
media_desc make_media_desc_codec_from_string(const std::string& codec);
codec_descriptor find_codec_descriptor(const std::string& name);

}  // namespace quorvex
