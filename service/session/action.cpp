/*
 * Runs the life of one timed operation. set_timeout arms the action and starts its transaction;
 * replies then pass through on_message to the message map, while expiries come back through the
 * callbacks given to the transaction. Every ending goes through begin_outcome, which lets only the
 * first one stop the transaction and reach the user.
 */
#include "service/session/action.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"

#include <arpa/inet.h>

#include <utility>

namespace quorvex {

// The flag changes after fn returns, so is_on() is still false inside fn, and an exception from fn
// leaves it off.
bool state_flag::turn_on(const std::function<void()>& fn)
{
    if (on_) return false;
    fn();
    on_ = true;
    return true;
}

bool state_flag::turn_off(const std::function<void()>& fn)
{
    if (!on_) return false;
    fn();
    on_ = false;
    return true;
}

action::action(action_user* user, agent* owner, std::string name, std::shared_ptr<transport_client> transport)
    : name_(std::move(name)), user_(user), owner_(owner)
{
    // The callbacks hold a bare this and do not keep the action alive.
    transaction_ = std::make_shared<transaction>(
        name_, std::move(transport), [this] { on_timer_expired(); },
        [this](const std::shared_ptr<ext_ipcc_message>& request, const std::shared_ptr<ext_timer>& timer) {
            return forward_request_timeout(request, timer);
        });
    LOG_INFO << name_ << " created";
}

action::~action()
{
    LOG_INFO << name_ << " destroyed";
    // get_transaction hands out shared ownership, so the transaction can outlive the action its
    // callbacks point to.
    transaction_->detach();
}

bool action::on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                        const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    // Done before dispatch, because a handler may end the action or send its next request.
    if (transaction_->active()) transaction_->clear_answered({msg_class, msg_type, ip, port});
    return ipccmsg_target::on_message(transport, msg_class, msg_type, data, length, ip, port);
}

void action::set_timeout(int32_t ms)
{
    // Until this is set, cancel_once and stop_transaction do nothing.
    armed_ = true;
    transaction_->set_active(true);
    transaction_->set_interval(ms);
    transaction_->start_timer();
}

void action::start() { set_timeout(kDefaultTimeout); }

void action::cancel(any reason)
{
    // begin_outcome stops the transaction again; armed_ is false by then, so that second stop
    // returns at once.
    stop_transaction();
    canceled(std::move(reason));
}

void action::on_timer_expired() { timeout(); }

bool action::on_request_timeout(const std::shared_ptr<ext_ipcc_message>&, const std::shared_ptr<ext_timer>&)
{
    return false;
}

// Calls the virtual hook, so a derived class can decide what an expired request leads to.
bool action::forward_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                                     const std::shared_ptr<ext_timer>& timer)
{
    return on_request_timeout(request, timer);
}

void action::stop_transaction()
{
    if (!armed_) return;
    transaction_->set_active(false);
    transaction_->drop_overall_timer();
    armed_ = false;
}

void action::cancel_once(any reason)
{
    // Ignored before arming, after the action has ended, and on a repeat.
    if (!armed_ || cancel_requested_) return;
    // Set before cancel(), which is virtual, so that an override calling back here cannot start a
    // second cancel.
    cancel_requested_ = true;
    cancel(std::move(reason));
}

void action::end_if_request_timed_out(const std::shared_ptr<ext_ipcc_message>& request)
{
    // A count of 0 changes nothing; from 1 on the action ends as timed out.
    if (request->expiry_count < 1) return;
    LOG_INFO << name_ << " 同一个信令连续超时超过" << request->expiry_count << "次,结束动作";
    timeout();
}

bool action::begin_outcome(const char* outcome)
{
    if (outcome_reported_) {
        LOG_WARN << name_ << " already ended, second outcome ignored:" << outcome;
        return false;
    }
    // Set before the user is called, so an outcome raised from inside that call is refused.
    outcome_reported_ = true;
    stop_transaction();
    LOG_INFO << name_ << " " << outcome;
    return true;
}

// Each reporter tells the user last: the user may drop the last reference to this action.
bool action::drop_unexpected_reply(bool from_expected_sender, bool awaited, int32_t msg_class, int32_t msg_type,
                                   uint32_t ip, uint16_t port) const
{
    if (!from_expected_sender) {
        // The port arrives in network order and is converted for the log only.
        LOG_WARN << name() << ": reply not from the sender asked dropped, " << msg_class << "/" << msg_type
                 << " from " << ip_to_string(ip) << ":" << ntohs(port);
        return true;
    }
    if (!awaited) {
        LOG_INFO << name() << ": reply not awaited now ignored, " << msg_class << "/" << msg_type;
        return true;
    }
    return false;
}

// user_ is not checked for null here or in the other reporters, so it must stay valid until the
// outcome is reported.
void action::finished()
{
    if (begin_outcome("finished")) user_->on_action_finished();
}

void action::canceled(any reason)
{
    if (begin_outcome("canceled")) user_->on_action_canceled(std::move(reason));
}

void action::failed()
{
    if (begin_outcome("failed")) user_->on_action_failed();
}

void action::timeout()
{
    if (begin_outcome("timeout")) user_->on_action_timeout();
}

media_desc make_media_desc_protocol(const std::string& transport) { return {"p", transport}; }

media_desc make_media_desc_codec_from_string(const std::string& codec) { return {"c", codec}; }

codec_descriptor find_codec_descriptor(const std::string& name) { return find_codec(name); }

}  // namespace quorvex
