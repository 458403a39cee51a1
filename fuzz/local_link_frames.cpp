// Any bytes behind a call head of the local control link: the argument reader never reads past the
// datagram and reads the same values however it is asked; the agent takes the call through its
// gate and dispatch without harm; the control reads any answer or event as one line.

#include "fuzz/check.h"
#include "fuzz/isolate.h"
#include "fuzz/quiet_log.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent.h"
#include "service/session/iface.h"
#include "service/session/ipccmsg_loop.h"
#include "standins/corvane/link_text.h"

#include <arpa/inet.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kControlPort = 40000;
constexpr int32_t kLastDispid = 110;

class null_iface : public quorvex::base_iface {
public:
    bool send(const char*, int32_t, uint32_t, uint16_t) override { return true; }
};

struct session {
    null_iface link;
    quorvex::ipccmsg_loop loop;
    std::shared_ptr<quorvex::agent> agent;

    session()
    {
        setenv("ORVANTEL_COMMON_DOCUMENTS", "/tmp/orvantel_fuzz_local_link", 1);
        agent = std::make_shared<quorvex::agent>(
            &link, &loop, std::vector<std::string>{"Quorvex", std::to_string(kControlPort)}, "1234567");
    }
};

// Reads every argument kind in the order the layout bytes give, until one fails.
void read_all(const std::string& datagram, const uint8_t* layout, size_t layout_size)
{
    quorvex::link_frame_reader r(datagram.data(), static_cast<int32_t>(datagram.size()));
    if (!r.ok()) return;
    for (size_t i = 0; i < layout_size; ++i) {
        const size_t before = r.remaining();
        int32_t v32 = 0;
        int16_t v16 = 0;
        uint8_t v8 = 0;
        std::string text;
        bool read = false;
        switch (layout[i] % 4) {
        case 0: read = r.get_int32(v32); break;
        case 1: read = r.get_int16(v16); break;
        case 2: read = r.get_byte(v8); break;
        default: read = r.get_text(text); break;
        }
        fuzz_check(r.remaining() <= before, "the reader never moves back");
        fuzz_check(read || r.remaining() == before, "a failed read consumes nothing");
        if (!read) return;
    }
}

// The exit call and a silent control end the service; here they end only the call being fuzzed.
struct quit_requested {};

[[noreturn]] void quit_stub() { throw quit_requested{}; }

}  // namespace

// Before any thread: the agent's transport opens a socket, and a login call resolves the hosts it names.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_isolate::network_to_loopback();
    silence_log();
    quorvex::set_quit_function(quit_stub);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static session s;
    if (size < 2) return 0;
    const int32_t dispid = data[0] % (kLastDispid + 1);
    const size_t layout_size = data[1] % 16;
    if (size < 2 + layout_size) return 0;
    const uint8_t* layout = data + 2;
    const std::string args(reinterpret_cast<const char*>(data + 2 + layout_size), size - 2 - layout_size);

    quorvex::link_frame_writer head(quorvex::Class_FuncCall, dispid, "fuzz");
    const std::string datagram = std::string(head.data(), static_cast<size_t>(head.size())) + args;
    read_all(datagram, layout, layout_size);
    try {
        s.agent->dispatch(nullptr, quorvex::Class_FuncCall, dispid, datagram.data(),
                          static_cast<int32_t>(datagram.size()), htonl(INADDR_LOOPBACK), htons(kControlPort));
    } catch (const quit_requested&) {
    }

    for (const int32_t msg_class : {quorvex::Class_FuncReturn, quorvex::Class_FuncEvent}) {
        corvane::link_message m;
        m.msg_class = msg_class;
        m.id = dispid;
        quorvex::link_frame_writer event_head(msg_class, dispid, "");
        m.bytes.assign(event_head.data(), event_head.data() + event_head.size());
        m.bytes.insert(m.bytes.end(), args.begin(), args.end());
        corvane::describe(m);
    }
    return 0;
}
