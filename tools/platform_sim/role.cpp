/*
 * Runs one simulated server endpoint: it records each incoming message, then answers it from a
 * table that a script can override. The transport's callback enters at on_receive, which stores
 * the message, wakes waiters and calls answer; answer picks the rule or the default and sends
 * through send, at once or through the timer. One mutex guards the tables, the received list, the
 * sink and the transport pointer. It is not recursive, so answer functions, the sink and transport
 * calls run after it is released.
 */
#include "tools/platform_sim/role.h"

#include "service/foundation/net_helpers.h"
#include "tools/platform_sim/sim_messages.h"

#include <arpa/inet.h>

#include <cstring>
#include <stdexcept>

namespace platform_sim {

namespace {

constexpr int kMaxSends = 10;
constexpr int32_t kHeadSize = 8;  // message class and type

}  // namespace

role::role(std::string name, const std::string& address, uint16_t port, scheduler& timer)
    : name_(std::move(name)), address_(address), ip_(quorvex::ip_from_string(address)), port_(port), timer_(timer)
{
    // A std::string thrown by create becomes a std::runtime_error that names the role and its
    // address, so callers need to catch only one type.
    try {
        transport_ = quorvex::transport_client::create(port, true, name_, quorvex::link_scope::network, address);
    } catch (const std::string&) {
        throw std::runtime_error(name_ + ": cannot bind " + address + ":" + std::to_string(port));
    }
    // The callback captures a bare this, which is why close must detach it before the members go
    // away. It is set last, when the members it uses are already built.
    transport_->set_callback([this](const std::shared_ptr<quorvex::transport_client>&, int32_t, int32_t,
                                    std::unique_ptr<char[]> data, int32_t length, uint32_t ip, uint16_t from_port) {
        on_receive(std::move(data), length, ip, from_port);
    });
}

role::~role() { close(); }

void role::close()
{
    // Swapping under the lock makes a second close find null and return. The teardown itself runs
    // unlocked, because on_receive needs mutex_ and a teardown that waited for a running callback
    // would deadlock. A send already under way keeps its own shared_ptr.
    std::shared_ptr<quorvex::transport_client> gone;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        gone.swap(transport_);
    }
    if (!gone) return;
    gone->set_callback(nullptr);  // no callback into this role after this
    gone.reset();
}

void role::set_default_answer(key message, answer_fn answer)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    defaults_[message] = std::move(answer);
}

void role::override_answer(key message, answer_fn answer)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    rules_[message].answer = std::move(answer);
}

void role::withhold(key message)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Indexing creates a default rule if there is none, so the setters add up: delay followed by
    // repeat leaves both in force until restore erases the whole rule.
    rules_[message].withheld = true;
}

void role::delay(key message, std::chrono::milliseconds by)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    rules_[message].delay = by;
}

void role::repeat(key message, int times)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    rules_[message].times = times;
}

void role::restore(key message)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    rules_.erase(message);
}

bool role::send(const std::shared_ptr<SIPCCMessage>& message, uint32_t ip, uint16_t port)
{
    std::shared_ptr<quorvex::transport_client> transport;
    bool shortest = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        transport = transport_;
        // The null test comes first because the key is read from the message; a null message then
        // returns false below.
        shortest = message && shortest_forms_.count({message->msgClass, message->msgType}) != 0;
    }
    if (!transport || !message) return false;
    bool sent = false;
    if (shortest) {
        const std::string bytes = shortest_form(*message);
        sent = transport->send_raw(bytes.data(), static_cast<int32_t>(bytes.size()), ip, port);
    } else {
        sent = transport->send(ip, port, true, kMaxSends, message);
    }
    // print takes mutex_ again, so this has to stay outside the locked block above.
    if (sent) print(message_line(name_, true, message->msgClass, message->msgType, ip, port));
    return sent;
}

void role::send_shortest_forms(std::set<key> kinds)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    shortest_forms_ = std::move(kinds);
}

std::optional<received_message> role::wait_for(key message, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<received_message> found;
    arrived_.wait_for(lock, timeout, [&] {
        // taken_ says how many messages of this kind earlier waits consumed. With taken_ at 2, the
        // scan passes matches 0 and 1 and returns the third. Messages that arrived before the call
        // count too, so a wait can succeed at once.
        size_t seen = 0;
        for (const received_message& m : received_) {
            if (m.msg_class != message.first || m.msg_type != message.second) continue;
            if (seen++ == taken_[message]) {
                found = m;
                return true;
            }
        }
        return false;
    });
    if (found) ++taken_[message];
    return found;
}

std::vector<received_message> role::received() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<received_message> role::received(key message) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<received_message> kind;
    for (const received_message& m : received_)
        if (m.msg_class == message.first && m.msg_type == message.second) kind.push_back(m);
    return kind;
}

void role::set_line_sink(line_sink sink)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
}

void role::on_receive(std::unique_ptr<char[]> data, int32_t length, uint32_t ip, uint16_t port)
{
    // Both header integers are copied from the data below, so anything under 8 bytes is dropped
    // unrecorded.
    if (!data || length < kHeadSize) return;
    received_message request;
    request.role = name_;
    request.bytes.assign(data.get(), data.get() + length);
    request.message = decode_message(data.get(), length);
    // Class and type come from the raw bytes, 0 to 3 and 4 to 7, not from the decoded object, so a
    // message that fails to decode is still stored, matched and answered.
    std::memcpy(&request.msg_class, data.get(), sizeof request.msg_class);
    std::memcpy(&request.msg_type, data.get() + sizeof request.msg_class, sizeof request.msg_type);
    request.from_ip = ip;
    request.from_port = port;
    print(message_line(name_, false, request.msg_class, request.msg_type, ip, port) +
          (request.message ? "" : " (not decoded)"));
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(request);
    }
    // Waiters may want different kinds, so all are woken; waking one could pick a thread whose
    // kind did not arrive.
    arrived_.notify_all();
    answer(request);
}

// The answer is built outside the lock: it may read the platform's state and other roles.
void role::answer(const received_message& request)
{
    const key kind{request.msg_class, request.msg_type};
    rule applied;
    answer_fn by_default;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = rules_.find(kind);
        if (found != rules_.end()) applied = found->second;
        const auto fallback = defaults_.find(kind);
        if (fallback != defaults_.end()) by_default = fallback->second;
    }
    const answer_fn& make = applied.answer ? applied.answer : by_default;
    // A withheld message does not even call its answer function. A kind with neither an override
    // nor a default stays recorded but unanswered.
    if (applied.withheld || !make) return;
    const std::vector<outgoing> messages = make(request);
    const uint32_t ip = request.from_ip;
    const uint16_t port = request.from_port;
    // The answer was built once, so each round resends the same objects: messages A and B with
    // times 2 go out as A, B, A, B. Zero times sends nothing.
    for (int round = 0; round < applied.times; ++round) {
        for (const outgoing& out : messages) {
            role* sender = out.from ? out.from : this;
            if (applied.delay.count() > 0) {
                // Each delay counts from now, not from the previous round, so three repeats with a
                // 500 ms delay all fall due at about 500 ms.
                timer_.after(applied.delay, [sender, message = out.message, ip, port] { sender->send(message, ip, port); });
            } else {
                sender->send(out.message, ip, port);
            }
        }
    }
}

void role::print(const std::string& line) const
{
    line_sink sink;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        sink = sink_;
    }
    if (sink) sink(line);
}

std::string message_line(const std::string& role, bool sent, int32_t msg_class, int32_t msg_type, uint32_t ip,
                         uint16_t port)
{
    // The port is in network order here, unlike port_. On a little-endian host port 40000 (0x9C40)
    // is held as 0x409C, and ntohs turns it back for printing.
    return role + (sent ? " -> " : " <- ") + describe(msg_class, msg_type) + " " + quorvex::ip_to_string(ip) + ":" +
           std::to_string(ntohs(port));
}

}  // namespace platform_sim
