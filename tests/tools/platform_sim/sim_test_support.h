#pragma once
// A simulated platform on loopback addresses of its own, and a client that plays the agent's
// service toward it.

#include "service/foundation/messaging/transport_client.h"
#include "tools/platform_sim/platform.h"
#include "tools/platform_sim/sim_messages.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim_test {

using namespace std::chrono_literals;

constexpr auto kWait = 3000ms;  // long enough for a loaded machine; a passing test never waits it out
constexpr auto kQuiet = 500ms;  // how long a withheld answer is looked for

// A test agent that the platform knows.
inline platform_sim::agent_record test_agent()
{
    platform_sim::agent_record agent;
    agent.corp = "acme";
    agent.agent = "7001";
    agent.password = "s3cret";
    agent.department = "Sales";
    agent.skill_groups = {"5|Billing"};
    agent.nick_name = "Ann";
    return agent;
}

// Each simulator takes a block 127.x.y.0/24 of its own: the process and a counter pick the first
// try, and a block that is taken (another test program) moves on to the next.
inline std::unique_ptr<platform_sim::platform> open_platform(platform_sim::platform_config config)
{
    static int opened = 0;
    const unsigned seed = static_cast<unsigned>(::getpid()) * 7u + static_cast<unsigned>(opened++) * 131u;
    for (unsigned attempt = 0; attempt < 50; ++attempt) {
        const unsigned block = (seed + attempt * 977u) % 60000u;
        config.address_prefix = "127." + std::to_string(1 + block / 250) + "." + std::to_string(1 + block % 250) + ".";
        try {
            return std::make_unique<platform_sim::platform>(config);
        } catch (const std::runtime_error&) {
        }
    }
    throw std::runtime_error("no free loopback block");
}

struct arrival {
    int32_t msg_class = 0;
    int32_t msg_type = 0;
    std::vector<char> bytes;
    std::shared_ptr<SIPCCMessage> message;
    uint32_t ip = 0;
    uint16_t port = 0;
};

// The agent's end: a reliable-UDP transport on 127.0.0.1 that keeps what arrives.
class agent_link {
public:
    agent_link()
    {
        transport_->set_callback([this](const std::shared_ptr<quorvex::transport_client>&, int32_t c, int32_t t,
                                        std::unique_ptr<char[]> data, int32_t length, uint32_t ip, uint16_t port) {
            arrival a{c, t, std::vector<char>(data.get(), data.get() + length), platform_sim::decode_message(data.get(), length),
                      ip, port};
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                arrivals_.push_back(std::move(a));
            }
            arrived_.notify_all();
        });
    }
    ~agent_link() { transport_->set_callback(nullptr); }
    agent_link(const agent_link&) = delete;
    agent_link& operator=(const agent_link&) = delete;

    void send(platform_sim::role& to, std::shared_ptr<SIPCCMessage> message)
    {
        send_to(to.ip(), to.port(), std::move(message));
    }
    void send_to(uint32_t ip, uint16_t port, std::shared_ptr<SIPCCMessage> message)  // port in host order
    {
        transport_->send(ip, htons(port), true, 10, message);
    }
    void send_raw(platform_sim::role& to, const std::string& bytes)
    {
        transport_->send_raw(bytes.data(), static_cast<int32_t>(bytes.size()), to.ip(), htons(to.port()));
    }

    // Waits for count messages in all and returns what has arrived.
    std::vector<arrival> wait(size_t count, std::chrono::milliseconds timeout = kWait)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait_for(lock, timeout, [&] { return arrivals_.size() >= count; });
        return arrivals_;
    }

    // The first arrival of that kind, waiting for it.
    std::optional<arrival> wait_for(int32_t msg_class, int32_t msg_type, std::chrono::milliseconds timeout = kWait)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        std::optional<arrival> found;
        arrived_.wait_for(lock, timeout, [&] {
            for (const arrival& a : arrivals_)
                if (a.msg_class == msg_class && a.msg_type == msg_type) {
                    found = a;
                    return true;
                }
            return false;
        });
        return found;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        arrivals_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<arrival> arrivals_;
    std::shared_ptr<quorvex::transport_client> transport_ =
        quorvex::transport_client::create(0, true, "agent", quorvex::link_scope::loopback);
};

}  // namespace sim_test
