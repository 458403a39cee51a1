// Usage: corvane_event_sender <control port>. Sends the event "own-<its process id>" to the control
// on 127.0.0.1 from its own reliable-UDP socket, and keeps the socket while the control checks it.

#include "service/foundation/messaging/transport_client.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/msg_numbers.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
    const auto link = quorvex::transport_client::create(0, true, "service", quorvex::link_scope::loopback);
    quorvex::link_frame_writer frame(quorvex::Class_FuncEvent, 25, "own-" + std::to_string(::getpid()));
    frame.put_text("payload");
    if (!link->send_raw(frame.data(), frame.size(), htonl(INADDR_LOOPBACK), htons(port))) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the socket stays while it is checked
    return 0;
}
