#pragma once
// The agent-panel control's side of the local link to the service. It opens its reliable-UDP port on
// 127.0.0.1, starts the service with that port as its one argument and a fresh access code in the
// environment, answers the service's heart beats, sends calls by dispid, puts class-36 pieces back
// together, hands every answer and event on, and notices when the service ends.

#include "service/foundation/messaging/message_fragments.h"
#include "service/foundation/messaging/transport_client.h"
#include "service/protocol/control_link_args.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane {

// One answer (class 32) or event (class 33) as the service sent it, pieces already joined.
struct link_message {
    int32_t msg_class = 0;
    int32_t id = 0;
    std::string name;
    std::vector<char> bytes;  // the whole datagram, head included
};

class control {
public:
    using message_handler = std::function<void(const link_message&)>;
    using exit_handler = std::function<void(int status)>;
    using clock = std::chrono::steady_clock;

    static constexpr const char* kAccessCodeVariable = "ORVANTEL_ACCESS_CODE";
    static constexpr int kAccessCodeDigits = 7;

    control(message_handler on_message, exit_handler on_exit = nullptr);
    ~control();  // a service still running is killed
    control(const control&) = delete;
    control& operator=(const control&) = delete;

    // Opens the port on 127.0.0.1 (0: one of the system's choice). False when it cannot be opened.
    bool open(uint16_t port = 0);
    uint16_t port() const;  // host order

    // Starts the service program with the port as its one argument (none when with_port is false)
    // and the access code plus env_overrides ("NAME=value") in its environment.
    bool start_service(const std::string& program, const std::vector<std::string>& env_overrides = {},
                       bool with_port = true);
    const std::string& access_code() const { return access_code_; }
    // Starts the same program again, with a fresh access code, once the last one has ended. The
    // heart beats and the service's address start over.
    bool restart_service();
    // Asks a service that did not end to stop (SIGTERM: it logs the agent out), and kills it when it
    // has not ended after grace.
    void stop_service(std::chrono::milliseconds grace);
    // Kills a service that did not end (SIGKILL, which also ends a stopped or hung one) and waits for
    // it to be reaped; false when it has not ended within the limit.
    bool kill_service(std::chrono::milliseconds limit);

    // Calls go to the address the service's first heart beat came from. False when that is not
    // known yet, or when the call is too long for one datagram.
    bool call(const quorvex::link_frame_writer& frame);
    // The first call: the access code that opens the link to every other call.
    bool initialize();

    void set_answer_heart_beats(bool answer);
    // Arrival times of the service's heart beats.
    std::vector<clock::time_point> heart_beats() const;
    bool wait_for_heart_beats(size_t count, std::chrono::milliseconds limit);
    bool wait_for_message(const std::function<bool(const link_message&)>& match, std::chrono::milliseconds limit);

    pid_t service_pid() const;
    bool service_running() const;
    // The service's wait status, once it ended within the limit.
    bool wait_for_exit(std::chrono::milliseconds limit, int& status);
    uint32_t service_ip() const;    // network order; 0 until its first heart beat
    uint16_t service_port() const;  // network order

private:
    void on_received(int32_t msg_class, int32_t msg_type, std::unique_ptr<char[]> data, int32_t length, uint32_t ip,
                     uint16_t port);
    void on_link_message(const char* data, int32_t length);
    bool from_own_service(uint32_t ip, uint16_t port) const;
    void watch_service();

    message_handler on_message_;
    exit_handler on_exit_;
    std::shared_ptr<quorvex::transport_client> transport_;
    std::string access_code_;
    std::string program_;
    std::vector<std::string> env_overrides_;
    bool with_port_ = true;
    std::thread watcher_;

    mutable std::mutex mutex_;
    pid_t pid_ = -1;  // written under mutex_: the receive thread reads it
    std::condition_variable changed_;
    quorvex::piece_assembler pieces_;
    std::vector<clock::time_point> heart_beats_;
    std::vector<link_message> messages_;
    uint64_t messages_dropped_ = 0;  // oldest ones let go, so that waiters keep their place
    bool answer_heart_beats_ = true;
    uint32_t service_ip_ = 0;
    uint16_t service_port_ = 0;
    bool exited_ = false;
    int exit_status_ = 0;
};

// A random code of kAccessCodeDigits decimal digits.
std::string make_access_code();

}  // namespace corvane
