/*
 * Runs the service as a child process and talks to it over a loopback transport. open has to come
 * first, as start_service refuses to run without a transport. The first heart beat from the
 * started process then fixes the address that call sends to, so calls made before it fail.
 * Datagrams enter through the transport's callback, pass a check of their sender, and are then
 * treated as a heart beat, joined from pieces, or handed on and kept for waiters. A watcher thread
 * reaps the process; it shares the state under mutex_ with the receive thread and the callers, and
 * changed_ wakes those who wait.
 */
#include "standins/corvane/control.h"

#include "platform/process.h"
#include "platform/process_sockets.h"
#include "service/foundation/byte_order.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <random>

namespace corvane {
namespace {

constexpr int32_t kHeadBytes = 8;            // class and type
constexpr size_t kKeptMessages = 1000;       // answers and events kept for waiters
constexpr int32_t kLongestCall = quorvex::kPieceSize - 1;  // a call must go whole

}  // namespace

// Digits are drawn one at a time and kept as text, so leading zeros survive: 0, 0, 4, 2, 3, 1, 7
// gives "0042317", still seven characters.
std::string make_access_code()
{
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 9);
    std::string code;
    for (int i = 0; i < control::kAccessCodeDigits; ++i) code += static_cast<char>('0' + digit(random));
    return code;
}

control::control(message_handler on_message, exit_handler on_exit)
    : on_message_(std::move(on_message)), on_exit_(std::move(on_exit))
{
}

// The order matters: the callback holds a bare this, so it is taken off first. The kill must come
// before the join, because the watcher sits in waitpid until the process ends and the join would
// otherwise wait as long as the service lives.
control::~control()
{
    if (transport_) transport_->set_callback(nullptr);
    if (pid_ > 0 && service_running()) kill(pid_, SIGKILL);
    if (watcher_.joinable()) watcher_.join();
}

bool control::open(uint16_t port)
{
    // A transport that cannot be created throws; callers see that only as false, and transport_
    // stays as it was.
    try {
        transport_ = quorvex::transport_client::create(port, true, "corvane", quorvex::link_scope::loopback);
    } catch (...) {
        return false;
    }
    transport_->set_callback([this](const std::shared_ptr<quorvex::transport_client>&, int32_t msg_class,
                                    int32_t msg_type, std::unique_ptr<char[]> data, int32_t length, uint32_t ip,
                                    uint16_t from_port) {
        on_received(msg_class, msg_type, std::move(data), length, ip, from_port);
    });
    return true;
}

uint16_t control::port() const { return transport_ ? static_cast<uint16_t>(transport_->local_port()) : 0; }

bool control::start_service(const std::string& program, const std::vector<std::string>& env_overrides,
                            bool with_port)
{
    // pid_ stays positive after the service has ended, so a second start is refused here until
    // restart_service has reset it.
    if (!transport_ || pid_ > 0) return false;
    program_ = program;
    env_overrides_ = env_overrides;
    with_port_ = with_port;
    access_code_ = make_access_code();
    std::vector<std::string> overrides = env_overrides;
    overrides.push_back(std::string(kAccessCodeVariable) + "=" + access_code_);
    // The program's own name leads the argument list, as argv[0] does, which makes the port the
    // first real argument.
    std::vector<std::string> args = {program};
    if (with_port) args.push_back(std::to_string(port()));
    const pid_t pid = platform::spawn(program, args, platform::environment_with(overrides));
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pid_ = pid;
    }
    if (pid <= 0) return false;
    // The watcher may start only once pid_ is stored, since that is the process it waits for.
    // After a failed spawn pid_ is not positive, no thread runs, and start_service can be tried
    // again.
    watcher_ = std::thread([this] { watch_service(); });
    return true;
}

bool control::restart_service()
{
    if (pid_ <= 0 || service_running()) return false;
    // exited_ is set before the watcher calls on_exit_, so the thread may still be busy here. It
    // must be joined before start_service assigns a new one, because assigning over a joinable
    // std::thread terminates the program. For the same reason the exit handler, which runs on that
    // thread, must not call this method.
    if (watcher_.joinable()) watcher_.join();
    {
        // Clearing the port makes the next heart beat choose the address anew, since the new
        // process may send from another port. Messages already kept are not cleared and can still
        // match a waiter.
        const std::lock_guard<std::mutex> lock(mutex_);
        pid_ = -1;
        exited_ = false;
        exit_status_ = 0;
        heart_beats_.clear();
        service_ip_ = 0;
        service_port_ = 0;
    }
    return start_service(program_, env_overrides_, with_port_);
}

void control::stop_service(std::chrono::milliseconds grace)
{
    if (!service_running()) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // After this SIGKILL the method returns without waiting; the watcher still reaps the process
    // and reports the exit.
    if (!wait_for_exit(grace, status)) kill(pid_, SIGKILL);
}

bool control::kill_service(std::chrono::milliseconds limit)
{
    int status = 0;
    if (!service_running()) return true;
    kill(pid_, SIGKILL);
    return wait_for_exit(limit, status);  // the watcher reaps it
}

void control::watch_service()
{
    int status = 0;
    // A signal can interrupt waitpid before the child has ended; only that case is tried again.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        exited_ = true;
        exit_status_ = status;
    }
    changed_.notify_all();
    // Called without mutex_, so the handler can use methods that lock it, such as service_running.
    // The status is the raw one from waitpid, to be taken apart with WIFEXITED and its kin.
    if (on_exit_) on_exit_(status);
}

pid_t control::service_pid() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return pid_;
}

bool control::service_running() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return pid_ > 0 && !exited_;
}

// Returns at once when the service has already ended. On a time-out status is left untouched.
bool control::wait_for_exit(std::chrono::milliseconds limit, int& status)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, limit, [this] { return exited_; })) return false;
    status = exit_status_;
    return true;
}

uint32_t control::service_ip() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return service_ip_;
}

uint16_t control::service_port() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return service_port_;
}

bool control::call(const quorvex::link_frame_writer& frame)
{
    if (!frame.ok() || frame.size() > kLongestCall || !transport_) return false;
    uint32_t ip = 0;
    uint16_t port = 0;
    {
        // The address is copied under the lock and the datagram sent after it is released, so a
        // send does not hold up the receive thread.
        const std::lock_guard<std::mutex> lock(mutex_);
        ip = service_ip_;
        port = service_port_;
    }
    if (port == 0) return false;
    return transport_->send_raw(frame.data(), frame.size(), ip, port);
}

bool control::initialize()
{
    quorvex::link_frame_writer frame(quorvex::Class_FuncCall, quorvex::dispidInitialize, "Initialize");
    frame.put_text(access_code_);
    return call(frame);
}

void control::set_answer_heart_beats(bool answer)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    answer_heart_beats_ = answer;
}

std::vector<control::clock::time_point> control::heart_beats() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return heart_beats_;
}

bool control::wait_for_heart_beats(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The count is the total since the service was started, not the beats that arrive during the
    // wait.
    return changed_.wait_for(lock, limit, [&] { return heart_beats_.size() >= count; });
}

bool control::wait_for_message(const std::function<bool(const link_message&)>& match,
                               std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Messages are numbered from the first ever kept: with 3 dropped, messages_[0] is number 3.
    // next lives across wake-ups, so a message is tested once per wait, and it jumps forward when
    // untested ones were dropped. Messages kept before the call are looked at too. match runs
    // under mutex_, so it must not call methods of this class that lock it.
    uint64_t next = messages_dropped_;  // the number of the next message to look at
    return changed_.wait_for(lock, limit, [&] {
        next = std::max(next, messages_dropped_);
        for (; next < messages_dropped_ + messages_.size(); ++next) {
            if (match(messages_[next - messages_dropped_])) return true;
        }
        return false;
    });
}

void control::on_received(int32_t msg_class, int32_t msg_type, std::unique_ptr<char[]> data, int32_t length,
                          uint32_t ip, uint16_t port)
{
    if (msg_class == quorvex::Class_OCXHeart && msg_type == quorvex::Type_OCXHeart_Send) {
        bool answer = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (service_port_ == 0) {
                // The link goes only to the service this control started: another local process
                // that beats first must not learn the access code.
                if (!from_own_service(ip, port)) return;
                service_ip_ = ip;
                service_port_ = port;
            }
            if (ip != service_ip_ || port != service_port_) return;
            heart_beats_.push_back(clock::now());
            answer = answer_heart_beats_;
        }
        changed_.notify_all();
        if (answer) {
            char resp[kHeadBytes];
            quorvex::put_le32(resp, quorvex::Class_OCXHeart);
            quorvex::put_le32(resp + 4, quorvex::Type_OCXHeart_Resp);
            transport_->send_raw(resp, kHeadBytes, ip, port);
        }
        return;
    }
    {
        // Before the first heart beat too: only the socket of the service this control started.
        const std::lock_guard<std::mutex> lock(mutex_);
        // Until a heart beat has fixed the address, the system is asked who owns the sending port;
        // after that, comparing address and port is enough.
        if (service_port_ == 0 ? !from_own_service(ip, port) : ip != service_ip_ || port != service_port_) return;
    }
    if (quorvex::is_piece(msg_class, msg_type)) {
        std::unique_ptr<char[]> whole;
        int32_t whole_length = 0;
        bool complete = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            complete = pieces_.add(data.get(), length, ip, port, whole, whole_length);
        }
        // Handed on only after the lock is released, because on_link_message takes mutex_ itself
        // and the mutex is not recursive.
        if (complete) on_link_message(whole.get(), whole_length);
        return;
    }
    on_link_message(data.get(), length);
}

// Under mutex_.
bool control::from_own_service(uint32_t ip, uint16_t port) const
{
    // Both values arrive in network order: the loopback address is converted to match, and the
    // port is turned to host order for the lookup.
    return ip == htonl(INADDR_LOOPBACK) && pid_ > 0 && platform::process_owns_udp_port(pid_, ntohs(port));
}

void control::on_link_message(const char* data, int32_t length)
{
    quorvex::link_frame_reader head(data, length);
    if (!head.ok()) return;
    if (head.msg_class() != quorvex::Class_FuncReturn && head.msg_class() != quorvex::Class_FuncEvent) return;
    link_message m;
    m.msg_class = head.msg_class();
    m.id = head.id();
    m.name = head.name();
    m.bytes.assign(data, data + length);
    // The handler runs before the message is stored, so whoever wakes from wait_for_message knows
    // the handler has already had it. It runs without mutex_, and m must still be whole here, as
    // it is moved away below.
    if (on_message_) on_message_(m);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (messages_.size() >= kKeptMessages) {
            messages_.erase(messages_.begin());
            ++messages_dropped_;
        }
        messages_.push_back(std::move(m));
    }
    changed_.notify_all();
}

}  // namespace corvane
