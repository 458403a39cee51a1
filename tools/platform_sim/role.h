#pragma once
// One server of the simulated platform: a reliable-UDP transport on its own address and port, a
// default answer per received message, and what a test script may change about each answer.
// Every received message is kept, decoded, in order of arrival.

#include "service/foundation/messaging/transport_client.h"
#include "service/protocol/SIPCCMessage.h"
#include "tools/platform_sim/scheduler.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform_sim {

class role;

struct received_message {
    std::string role;
    int32_t msg_class = 0;
    int32_t msg_type = 0;
    std::shared_ptr<SIPCCMessage> message;  // null when no class carries it or it is malformed
    std::vector<char> bytes;
    uint32_t from_ip = 0;  // network order
    uint16_t from_port = 0;

    template <class T>
    const T* as() const
    {
        return dynamic_cast<const T*>(message.get());
    }
};

// One message of an answer, sent from the answering role unless another role is named: the
// platform answers some requests from a server other than the one asked.
struct outgoing {
    std::shared_ptr<SIPCCMessage> message;
    role* from = nullptr;
};

using answer_fn = std::function<std::vector<outgoing>(const received_message&)>;
using line_sink = std::function<void(const std::string&)>;

class role {
public:
    using key = std::pair<int32_t, int32_t>;  // message class and type

    // Binds address:port (host order); throws std::runtime_error when it cannot.
    role(std::string name, const std::string& address, uint16_t port, scheduler& timer);
    ~role();
    role(const role&) = delete;
    role& operator=(const role&) = delete;

    const std::string& name() const { return name_; }
    const std::string& address() const { return address_; }
    uint32_t ip() const { return ip_; }      // network order
    uint16_t port() const { return port_; }  // host order

    // The answer the platform gives by default.
    void set_default_answer(key message, answer_fn answer);

    // What a test script changes, per received message, until restore.
    void override_answer(key message, answer_fn answer);
    void withhold(key message);
    void delay(key message, std::chrono::milliseconds by);
    void repeat(key message, int times);
    void restore(key message);

    // Sends a message now to the given address and port (network order); false when it is not queued.
    bool send(const std::shared_ptr<SIPCCMessage>& message, uint32_t ip, uint16_t port);
    // From now on messages of these kinds go out in their shortest form (shortest_form), as a
    // platform that fills no optional tail sends them.
    void send_shortest_forms(std::set<key> kinds);

    // The next received message of that kind not yet taken by an earlier wait, or nothing after
    // the time-out.
    std::optional<received_message> wait_for(key message, std::chrono::milliseconds timeout);
    std::vector<received_message> received() const;
    std::vector<received_message> received(key message) const;

    void set_line_sink(line_sink sink);
    // Stops receiving and sending; later sends fail. Idempotent.
    void close();

private:
    struct rule {
        answer_fn answer;  // null: the default answer
        bool withheld = false;
        std::chrono::milliseconds delay{0};
        int times = 1;
    };

    void on_receive(std::unique_ptr<char[]> data, int32_t length, uint32_t ip, uint16_t port);
    void answer(const received_message& request);
    void print(const std::string& line) const;

    const std::string name_;
    const std::string address_;
    const uint32_t ip_;
    const uint16_t port_;
    scheduler& timer_;

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::shared_ptr<quorvex::transport_client> transport_;
    std::set<key> shortest_forms_;
    std::map<key, answer_fn> defaults_;
    std::map<key, rule> rules_;
    std::vector<received_message> received_;
    std::map<key, size_t> taken_;  // messages of each kind handed out by wait_for
    line_sink sink_;
};

// "role <- (7,0) Type_Client_UserLogin 127.0.0.1:40000" and "role -> ..." lines.
std::string message_line(const std::string& role, bool sent, int32_t msg_class, int32_t msg_type, uint32_t ip,
                         uint16_t port);

}  // namespace platform_sim
