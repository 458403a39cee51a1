/*
 * Runs a chain of call actions one at a time, acting both as the action the agent holds and as the
 * user to which each step reports. start() launches the hold, and each outcome that comes back
 * picks the next step from kind_: hold, dial, transfer when things go well, on-hook and retrieve
 * when the dialled leg has to be dropped. Incoming messages and cancels are passed to the action
 * in `step`. An outcome that arrives after the time limit, or after this action has reported its
 * own, starts nothing more.
 */
#include "service/actions/auto_transfer.h"

#include "service/actions/clear_call.h"
#include "service/actions/dial_pstn.h"
#include "service/actions/hold_call.h"
#include "service/actions/retrieve_call.h"
#include "service/actions/transfer_call.h"
#include "service/foundation/Logging.h"
#include "service/session/agent_states.h"

#include <utility>

namespace quorvex {
namespace {

constexpr const char* kOnHookName = "on hook action";

}  // namespace

auto_transfer::auto_transfer(action_user* user, agent* owner, std::string name,
                             std::shared_ptr<transport_client> transport, std::string number)
    : action(user, owner, std::move(name), std::move(transport)), target(std::move(number))
{
    // The owner is captured as a raw pointer and its transport is read when the dial step is
    // built, not when this object is, so the owner must still exist at that moment.
    make_dial = [owner](action_user& steps_user, const std::string& dialled) -> std::shared_ptr<action> {
        return std::make_shared<dial_pstn>(&steps_user, owner, owner->configuration.get(), action::kDialPstnName,
                                           owner->transport, dialled);
    };
    LOG_TRACE << this->name() << " created, transfer_to:" << target;
}

bool auto_transfer::on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class,
                               int32_t msg_type, const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    // The copy keeps the step alive while its handler may replace it.
    const std::shared_ptr<action> current = step;
    return current && current->on_message(transport, msg_class, msg_type, data, length, ip, port);
}

void auto_transfer::start()
{
    set_timeout(kTimeoutMs);
    run(step_kind::hold, std::make_shared<hold_call>(this, owner(), hold_call::kName, owner()->transport));
}

void auto_transfer::run(step_kind kind, std::shared_ptr<action> next)
{
    // Both members are set before start(), because a step may report its outcome from inside
    // start(), and the handlers read kind_ and step. The local copy keeps this step alive if such
    // a nested outcome already puts another one in its place.
    kind_ = kind;
    step = std::move(next);
    const std::shared_ptr<action> current = step;
    current->start();
}

void auto_transfer::cancel(any reason)
{
    // A second cancel stops here, as does one for a step that is not armed. The request is marked
    // before the step is told, so a nested call is stopped as well.
    if (!step || !step->armed() || step->cancel_requested()) return;
    step->set_cancel_requested();
    step->cancel(std::move(reason));
}

// The whole sequence has run out of time: the running step is stopped, so that no later outcome of
// it starts anything, and the timeout is reported once.
void auto_transfer::on_timer_expired()
{
    // Set before the step is canceled: if the step reports the cancel at once, steps_go_on() must
    // already be false, or on_action_canceled() would start an on-hook.
    expired_ = true;
    if (step && step->armed() && !step->cancel_requested()) {
        step->set_cancel_requested();
        step->cancel(any{});
    }
    timeout();
}

bool auto_transfer::steps_go_on() const { return !expired_ && !outcome_reported(); }

void auto_transfer::hang_up_dialled_leg()
{
    run(step_kind::on_hook, std::make_shared<clear_call>(this, owner(), false, false, -1, kOnHookName,
                                                         owner()->transport));
}

void auto_transfer::take_customer_back()
{
    // Stays set through the steps that follow, so that a dial failure, a finished on-hook and a
    // finished retrieve together end in failed(), although the last step went well.
    failing_ = true;
    // A dial refused before its leg reached anyone leaves nothing to hang up: an on-hook now would
    // end the held customer's call instead, so the unanswered leg is dropped and the customer taken
    // back at once.
    const std::shared_ptr<local_call> leg = owner()->get_active_call();
    if ((!leg || !leg->get_remote_device()) && owner()->agent_state == Holding) {
        owner()->reset_call();
        run(step_kind::retrieve, std::make_shared<retrieve_call>(this, owner(), retrieve_call::kName, owner()->transport));
        return;
    }
    hang_up_dialled_leg();
}

void auto_transfer::on_action_finished()
{
    if (!steps_go_on()) return;
    switch (kind_) {
    case step_kind::hold:
        // A hold can finish without the agent being in Holding. The number is then not dialled and
        // the sequence ends as finished.
        if (owner()->agent_state != Holding) {
            finished();
            return;
        }
        run(step_kind::dial, make_dial(*this, target));
        return;
    case step_kind::dial:
        run(step_kind::transfer,
            std::make_shared<transfer_call>(this, owner(), transfer_call::kName, owner()->transport));
        return;
    case step_kind::on_hook:
        run(step_kind::retrieve,
            std::make_shared<retrieve_call>(this, owner(), retrieve_call::kName, owner()->transport));
        return;
    case step_kind::transfer:
    case step_kind::retrieve:
        if (failing_) {
            failed();
        } else {
            finished();
        }
        return;
    }
}

void auto_transfer::on_action_canceled(any reason)
{
    if (!steps_go_on()) return;
    LOG_TRACE << step->name() << " canceled";
    if (kind_ == step_kind::on_hook) {
        // Hanging up again would only be canceled again.
        canceled(std::move(reason));
        return;
    }
    hang_up_dialled_leg();
}

void auto_transfer::on_action_failed()
{
    if (!steps_go_on()) return;
    // Failures of the hold, the on-hook or the retrieve skip the take-back and end the sequence as
    // failed.
    if (kind_ == step_kind::dial || kind_ == step_kind::transfer) {
        LOG_INFO << step->name() << " failed, the customer is taken back";
        take_customer_back();
        return;
    }
    failed();
}

void auto_transfer::on_action_timeout()
{
    if (!steps_go_on()) return;
    // A dial timeout leaves failing_ unset, so when the on-hook and the retrieve both finish, the
    // outcome is finished(), not failed().
    if (kind_ == step_kind::dial) {
        hang_up_dialled_leg();
        return;
    }
    timeout();
}

}  // namespace quorvex
