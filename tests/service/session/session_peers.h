#pragma once
// Stand-ins that the session's tests put around the code under test: a transaction that records
// what it is asked to do, a server peer on loopback, and an agent whose link to the control is a
// recorder.

#include "platform/test_support.h"
#include "service/foundation/messaging/transaction_interface.h"
#include "service/foundation/messaging/transport_support.h"
#include "service/session/agent.h"
#include "service/session/iface.h"
#include "service/session/ipccmsg_loop.h"
#include "service/session/manual_timers.h"
#include "standins/corvane/control.h"
#include "standins/corvane/link_text.h"

#include <memory>
#include <string>
#include <vector>

namespace session_test {

inline std::string encoded(const SIPCCMessage& message) { return transport_test::encoded(message); }

// What a transaction was asked: "pending" for a registration, "send" for a send.
struct transaction_call {
    std::string what;
    std::string bytes;
    uint32_t ip = 0;
    uint16_t port = 0;
    bool direct = false;
};

class recording_transaction : public quorvex::transaction_interface {
public:
    bool active() const override { return active_flag; }
    void add_pending(std::shared_ptr<SIPCCMessage> m, uint32_t ip, uint16_t port) override
    {
        calls.push_back({"pending", encoded(*m), ip, port, false});
    }
    bool send(std::shared_ptr<SIPCCMessage> m, uint32_t ip, uint16_t port, bool direct) override
    {
        if (!active_flag) return false;
        calls.push_back({"send", encoded(*m), ip, port, direct});
        return true;
    }

    bool active_flag = true;
    std::vector<transaction_call> calls;
};

// A platform server on loopback that collects what reaches it.
struct server_peer {
    transport_test::inbox inbox;
    std::shared_ptr<quorvex::transport_client> transport =
        quorvex::transport_client::create(0, true, "server", quorvex::link_scope::loopback);

    server_peer()
    {
        transport->set_callback([this](const std::shared_ptr<quorvex::transport_client>&, int32_t c, int32_t t,
                                       std::unique_ptr<char[]> d, int32_t n, uint32_t ip, uint16_t port) {
            inbox.push(c, t, std::move(d), n, ip, port);
        });
    }
    ~server_peer() { transport->set_callback(nullptr); }
    uint32_t ip() const { return transport_test::kLoopback; }
    uint16_t port() const { return transport_test::net_port(transport->local_port()); }
};

// The control's end of the local link: every datagram the agent hands it.
class recording_iface : public quorvex::base_iface {
public:
    bool send(const char* data, int32_t length, uint32_t, uint16_t) override
    {
        sent.emplace_back(data, static_cast<size_t>(length));
        return true;
    }
    std::vector<std::string> sent;
};

// A datagram as the control stand-in reads and shows it.
inline std::string described(const std::string& datagram)
{
    corvane::link_message m;
    quorvex::link_frame_reader head(datagram.data(), static_cast<int32_t>(datagram.size()));
    m.msg_class = head.msg_class();
    m.id = head.id();
    m.name = head.name();
    m.bytes.assign(datagram.begin(), datagram.end());
    return corvane::describe(m);
}

// An agent with its own data folder, a test clock, a recorded control link and, standing for the
// ACD, a server peer.
struct agent_fixture {
    test_support::temp_dir documents;
    test_support::scoped_env env{"ORVANTEL_COMMON_DOCUMENTS", documents.path().c_str()};
    manual_timers timers;
    recording_iface link;
    quorvex::ipccmsg_loop loop;
    std::shared_ptr<quorvex::agent> agent = std::make_shared<quorvex::agent>(
        &link, &loop, std::vector<std::string>{"Quorvex", "5000"}, "1234567");
    server_peer acd;

    agent_fixture()
    {
        quorvex::conf& c = *agent->configuration;
        c.loginSucc.acdServerIP = acd.ip();
        c.serverPorts[quorvex::conf::kAcdPort] = acd.port();
    }

    std::vector<std::string> events() const
    {
        std::vector<std::string> lines;
        for (const std::string& d : link.sent) lines.push_back(described(d));
        return lines;
    }
};

}  // namespace session_test
