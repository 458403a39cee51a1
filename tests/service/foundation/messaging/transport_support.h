#pragma once
// Shared by the transport tests: messages of a chosen encoded size and a thread-safe inbox.

#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/control_link_messages.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace transport_test {

using namespace std::chrono_literals;

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Packets are sent until acknowledged, so that a slow machine loses none.
constexpr int kUnlimited = 0;

inline uint16_t net_port(int host_port) { return htons(static_cast<uint16_t>(host_port)); }

// A function call of the control link whose encoding is exactly size bytes (9 or more): class,
// id, then a name of size - 9 letters and its NUL.
inline std::shared_ptr<SIPCCMsg_OCXFuncHead> sized_message(size_t size, int32_t id = 1)
{
    auto m = std::make_shared<SIPCCMsg_OCXFuncHead>(quorvex::Class_FuncCall, id);
    m->name.resize(size - 9);
    for (size_t i = 0; i < m->name.size(); ++i) m->name[i] = static_cast<char>('a' + i % 26);
    return m;
}

inline std::string encoded(const SIPCCMessage& message)
{
    std::unique_ptr<char[]> out;
    int32_t length = 0;
    CIPCCMsgExchanger().Serialize(message, out, length);
    return std::string(out.get(), static_cast<size_t>(length));
}

struct received {
    int32_t msg_class = 0;
    int32_t msg_type = 0;
    std::string bytes;
    uint32_t ip = 0;
    uint16_t port = 0;
};

class inbox {
public:
    void push(int32_t msg_class, int32_t msg_type, std::unique_ptr<char[]> data, int32_t length, uint32_t ip,
              uint16_t port)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(received{msg_class, msg_type, std::string(data.get(), static_cast<size_t>(length)), ip, port});
        arrived_.notify_all();
    }

    // What has come once n messages are in, or when the time runs out.
    std::vector<received> wait(size_t n, std::chrono::milliseconds within = 5000ms)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait_for(lock, within, [&] { return items_.size() >= n; });
        return items_;
    }

    // What has come from one sender (port in network order) once n of its messages are in, or when the
    // time runs out: other tests' re-sends may reach a port that was theirs a moment ago.
    std::vector<received> wait_from(uint16_t port, size_t n, std::chrono::milliseconds within = 5000ms)
    {
        std::vector<received> from;
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait_for(lock, within, [&] {
            from.clear();
            for (const received& r : items_)
                if (r.port == port) from.push_back(r);
            return from.size() >= n;
        });
        return from;
    }

    // What has come once n messages are in, after a quiet while in which any further one would show.
    std::vector<received> wait_exactly(size_t n, std::chrono::milliseconds quiet = 300ms)
    {
        wait(n);
        std::this_thread::sleep_for(quiet);
        const std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<received> items_;
};

}  // namespace transport_test
