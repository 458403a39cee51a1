/*
 * Tracks an action's requests until they are answered, given up or dropped with the transaction.
 * add_pending only records a request and arms its timer; the sending is a separate call to send,
 * which refuses until the owner sets the transaction active. Each expiry asks the owner's callback
 * whether to give up, and otherwise arms a new timer and sends again. Timer callbacks hold weak
 * pointers, so the transaction must be owned by a shared_ptr for them to take effect.
 */
#include "service/session/transaction.h"

#include "service/foundation/Logging.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/session_timers.h"

#include <utility>

namespace quorvex {

void ext_timer::start(int32_t ms, std::function<void()> callback)
{
    interval_ = ms;
    id_ = session_timers().add(static_cast<uint32_t>(ms), std::move(callback));
    LOG_TRACE << name_ << "started, id=" << static_cast<unsigned long long>(id_) << ", interval = " << interval_;
}

void ext_timer::stop()
{
    // Id 0 means never started, refused or already stopped, so the destructor can call this at any
    // time.
    if (id_ != 0) {
        session_timers().cancel(id_);
        LOG_TRACE << name_ << "stoped, id=" << static_cast<unsigned long long>(id_);
    }
    id_ = 0;
    interval_ = kIdleInterval;
}

transaction::transaction(std::string name, std::shared_ptr<transport_client> transport,
                         overall_timeout_callback on_timeout, request_timeout_callback on_request_timeout)
    : name_(std::move(name)),
      transport_(std::move(transport)),
      on_timeout_(std::move(on_timeout)),
      on_request_timeout_(std::move(on_request_timeout))
{
}

bool transaction::send(std::shared_ptr<SIPCCMessage> message, uint32_t ip, uint16_t port, bool direct)
{
    if (!active_ || !transport_) return false;
    return transport_->send(ip, port, direct, kMaxSends, message);
}

void transaction::add_pending(std::shared_ptr<SIPCCMessage> message, uint32_t ip, uint16_t port)
{
    auto request = std::make_shared<ext_ipcc_message>();
    request->request_class = message->msgClass;
    request->request_type = message->msgType;
    request->ip = ip;
    request->port = port;
    request->message = std::move(message);
    const int32_t ms = request->request_type == Type_Client_AgentTestNet ? kTestNetResendInterval : kResendInterval;
    arm_request_timer(request, ms);
}

void transaction::arm_request_timer(const std::shared_ptr<ext_ipcc_message>& request, int32_t ms)
{
    auto timer = std::make_shared<ext_timer>("send msg timer");
    // The map holds the timer, so erasing or replacing the entry destroys it, and thereby cancels
    // it, once nobody else holds it.
    pending_[request] = timer;
    std::weak_ptr<transaction> weak_self = weak_from_this();
    std::weak_ptr<ext_ipcc_message> weak_request = request;
    timer->start(ms, [weak_self, weak_request] {
        auto self = weak_self.lock();
        auto req = weak_request.lock();
        if (self && req) self->on_request_timer(req);
    });
}

void transaction::on_request_timer(const std::shared_ptr<ext_ipcc_message>& request)
{
    const auto it = pending_.find(request);
    if (it == pending_.end()) return;
    // This copy keeps the fired timer alive while the callback uses it and until its interval has
    // been read for the next round, even if the entry is erased meanwhile.
    const std::shared_ptr<ext_timer> timer = it->second;
    LOG_WARN << timer->name() << " fired, id=" << static_cast<unsigned long long>(timer->id());
    if (!active_) return;

    // Counted before the callback, which therefore sees 1 at the first expiry.
    ++request->expiry_count;
    const bool give_up = on_request_timeout_ && on_request_timeout_(request, timer);
    // The callback may have ended the owner and with it this transaction's work.
    if (give_up) {
        remove_pending(request);
        return;
    }
    // Arming again would put back a request that the callback has just removed.
    if (pending_.find(request) == pending_.end()) return;
    arm_request_timer(request, timer->interval());
    send(request->message, request->ip, request->port, false);
}

void transaction::remove_pending(const std::shared_ptr<ext_ipcc_message>& request) { pending_.erase(request); }

bool transaction::clear_answered(const reply_key& reply)
{
    // The map is ordered by the requests' addresses, not by sending time, so among several matches
    // the one cleared need not be the oldest. One reply clears one request.
    const auto it = find_pending_request(pending_.cbegin(), pending_.cend(), reply);
    if (it == pending_.cend()) return false;
    pending_.erase(it);
    return true;
}

void transaction::detach()
{
    active_ = false;
    on_timeout_ = nullptr;
    on_request_timeout_ = nullptr;
    overall_timer_.reset();
    pending_.clear();
}

void transaction::start_timer()
{
    overall_timer_ = std::make_shared<ext_timer>("transaction timer");
    std::weak_ptr<transaction> weak_self = weak_from_this();
    overall_timer_->start(interval_, [weak_self] {
        if (auto self = weak_self.lock()) self->on_overall_timer();
    });
}

void transaction::on_overall_timer()
{
    if (overall_timer_) {
        LOG_INFO << overall_timer_->name() << " fired, id=" << static_cast<unsigned long long>(overall_timer_->id());
    }
    if (!active_ || !on_timeout_) return;
    // Cleared before the callback, so the timeout is reported once and send refuses from here on
    // unless the owner sets the transaction active again.
    active_ = false;
    on_timeout_();
}

}  // namespace quorvex
