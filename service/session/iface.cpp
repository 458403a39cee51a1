/*
 * Joins the local control link to the message loop and holds the process's last exit. Received
 * datagrams pass from the transport's callback to the loop together with ownership of their bytes;
 * outgoing ones go straight to the transport, with a trace line for selected messages. The exit in
 * raise_error is process-wide and independent of any iface, and an atomic function pointer can
 * replace it.
 */
#include "service/session/iface.h"

#include "service/foundation/Logging.h"
#include "service/foundation/byte_order.h"
#include "service/foundation/messaging/transport_trace.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/state_names.h"
#include "service/session/ipccmsg_loop.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace quorvex {
namespace {

constexpr int32_t kUntracedType = 14;
constexpr std::chrono::milliseconds kQuitPause{500};

std::atomic<quit_function> g_quit{nullptr};

bool traced(const char* data, int32_t length)
{
    // Class and type are the first two little-endian 32-bit words, so a shorter message has no
    // complete header to read and goes untraced.
    if (length < 8) return false;
    const auto msg_class = static_cast<int32_t>(get_le32(data));
    const auto msg_type = static_cast<int32_t>(get_le32(data + 4));
    return msg_class != Class_HeartBeat && msg_class != Class_FuncEvent && msg_class != Class_OCXHeart &&
           msg_type != kUntracedType;
}

}  // namespace

iface::iface(ipccmsg_loop* loop, const std::string& local_port) : local_port_(local_port)
{
    transport_ = transport_client::create(static_cast<uint16_t>(std::atoi(local_port_.c_str())), true, "iface",
                                          link_scope::loopback);
    // The callback keeps the bare loop pointer, so the loop must outlive this object.
    transport_->set_callback([loop](const std::shared_ptr<transport_client>& t, int32_t msg_class, int32_t msg_type,
                                    std::unique_ptr<char[]> data, int32_t length, uint32_t ip, uint16_t port) {
        loop->on_transport_msg(t, msg_class, msg_type, std::move(data), length, ip, port);
    });
    LOG_DEBUG << "iface constructe";
}

iface::~iface()
{
    LOG_DEBUG << "iface destructe";
    // transport() hands out shared ownership, so the transport may outlive this object; without
    // the callback it no longer reaches for the loop.
    transport_->set_callback(nullptr);
}

bool iface::send(const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    // Tracing affects the log alone: a message that is filtered out or too short is still sent.
    if (Logger::logLevel() <= TRACE && traced(data, length)) {
        const auto msg_class = static_cast<int32_t>(get_le32(data));
        const auto id = static_cast<int32_t>(get_le32(data + 4));
        LOG_TRACE << "transport " << transport_->name() << " , send     message ,【"
                  << centred_name(msg_name(msg_class, id)) << "】, ip: " << ip_to_string(ip)
                  << ", port: " << static_cast<unsigned int>(ntohs(port));
    }
    return transport_->send_raw(data, length, ip, port);
}

void raise_error()
{
    // Read once, so that the choice to skip the pause and the call below agree even if another
    // thread changes the function in between.
    const quit_function replaced = g_quit.load();
    if (!replaced) std::this_thread::sleep_for(kQuitPause);
    LOG_INFO << "~~~~~~~~~~~~~~~~quit~~~~~~~~~~~~~~~~~";
    if (replaced) replaced();
    // _exit runs no destructors or atexit handlers, so other threads cannot trip over objects
    // being torn down.
    _exit(0);
}

void set_quit_function(quit_function quit) { g_quit = quit; }

}  // namespace quorvex
