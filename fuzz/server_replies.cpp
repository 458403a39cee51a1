// Any bytes as the server replies that reach a running action: the login (with its trunk pages),
// the answer of a delivered call, or the clear call of a talk, chosen by the first byte. Then each
// record is a message kind from the catalog (or, past its end, a move of the session's timers), a
// sender (the login server, the redirect server, the ACD, the user-state server or a stranger),
// a two-byte length and the message's bytes, handed to the agent as its transport would.

#include "fuzz/isolate.h"
#include "fuzz/quiet_log.h"
#include "service/actions/call_fixture.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/message_catalog.h"
#include "service/session/agent_states.h"
#include "service/session/login.h"
#include "service/session/server_ports.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using namespace quorvex;

constexpr uint32_t kTimerStepMs = 500;
constexpr size_t kRecordHead = 4;

enum scenario : uint8_t { kLogin, kAnswer, kClear, kScenarios };

void start_login(actions_test::call_fixture& f)
{
    link_frame_writer call(Class_FuncCall, dispidActionLogon2, "ActionLogon2");
    call.put_text("acme").put_text("7001").put_text("s3cret").put_int16(1).put_text("127.0.0.2");
    f.agent->dispatch(nullptr, Class_FuncCall, dispidActionLogon2, call.data(), static_cast<int32_t>(call.size()),
                      htonl(INADDR_LOOPBACK), f.agent->control_port);
}

void start_clear(actions_test::call_fixture& f)
{
    auto talk = std::make_shared<local_call>();
    talk->call_id = "call-9";
    talk->local = "agent1";
    talk->remote = talk->calling = "cust";
    connection me, them;
    me.party_id = me.device.id = "agent1";
    me.device.type = CallParty_Agent;
    them.party_id = them.device.id = "cust";
    them.device.type = CallParty_VoiceGateWay;
    talk->connections = {me, them};
    f.agent->set_active_call(talk);
    f.agent->agent_state = Talking;
    f.agent->start_action(f.calls->make_clear_call(*f.agent, *f.agent, false, false, -1));
}

server_endpoint sender(actions_test::call_fixture& f, uint8_t pick)
{
    switch (pick % 5) {
    case 0: return login_server(*f.agent->configuration);
    case 1: return {inet_addr("127.0.0.2"), htons(login::kRedirectPort)};
    case 2: return {f.acd.ip(), f.acd.port()};
    case 3: return {f.ustate.ip(), f.ustate.port()};
    default: return {inet_addr("127.0.0.99"), htons(5000)};
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_isolate::network_to_loopback();
    silence_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || data[0] >= kScenarios) return -1;
    const std::vector<message_kind>& catalog = message_catalog();
    // One agent for the run: building its transports for each input would cost most of the time.
    static actions_test::call_fixture f;
    // The last input's action ends as the service ends one that a new command replaces.
    if (const std::shared_ptr<action> last = f.agent->get_current_action()) last->cancel_once(any());
    f.agent->clear_current_action();
    f.agent->reset_call();
    switch (data[0]) {
    case kLogin: start_login(f); break;
    case kAnswer: f.from_acd(actions_test::gateway_call()); break;
    default: start_clear(f); break;
    }
    for (size_t at = 1; at + kRecordHead <= size;) {
        const uint8_t kind = data[at], from = data[at + 1];
        const size_t length = std::min<size_t>(data[at + 2] | data[at + 3] << 8, size - at - kRecordHead);
        const std::string bytes(reinterpret_cast<const char*>(data + at + kRecordHead), length);
        at += kRecordHead + length;
        if (kind >= catalog.size()) {
            f.timers.advance(uint64_t{from} * kTimerStepMs);
            continue;
        }
        const std::unique_ptr<SIPCCMessage> shape = catalog[kind].make();
        const server_endpoint server = sender(f, from);
        f.agent->dispatch(f.agent->transport, shape->msgClass, shape->msgType, bytes.data(),
                          static_cast<int32_t>(bytes.size()), server.ip, server.port);
    }
    return 0;
}
