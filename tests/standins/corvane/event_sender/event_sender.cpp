// Usage: corvane_event_sender <control port>. Sends the event "own-<its process id>" to the control
// on 127.0.0.1 from its own reliable-UDP socket, and keeps the socket, as a service does, until it is
// asked to end (SIGTERM, status 0): the control checks whose socket sent an event only when it reads
// it, which a loaded machine may delay for any time.
// With ORVANTEL_TEST_EVENT_SIZES="799,800,..." it sends instead one event 17 of each datagram size,
// its text the letters a to z over and over, so that the control's joining of pieces can be seen.

#include "service/foundation/messaging/transport_client.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

quorvex::link_frame_writer event_of_size(size_t size)
{
    quorvex::link_frame_writer w(quorvex::Class_FuncEvent, quorvex::eventidOnPreOutDialEnd, "");
    std::string text(size - 9 - 1, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    w.put_text(text);
    return w;
}

std::vector<quorvex::link_frame_writer> frames_to_send()
{
    std::vector<quorvex::link_frame_writer> frames;
    const char* sizes = std::getenv("ORVANTEL_TEST_EVENT_SIZES");
    if (sizes && *sizes) {
        std::istringstream list(sizes);
        for (std::string size; std::getline(list, size, ',');) frames.push_back(event_of_size(std::stoul(size)));
        return frames;
    }
    frames.emplace_back(quorvex::Class_FuncEvent, 25, "own-" + std::to_string(::getpid()));
    frames.back().put_text("payload");
    return frames;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    // Taken below, not by the default action; blocked before the transport's threads start, which
    // keep it blocked. A test that dies ends this sender too.
    sigset_t end;
    sigemptyset(&end);
    sigaddset(&end, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &end, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
    const auto link = quorvex::transport_client::create(0, true, "service", quorvex::link_scope::loopback);
    for (const auto& frame : frames_to_send())
        if (!link->send_raw(frame.data(), frame.size(), htonl(INADDR_LOOPBACK), htons(port))) return 1;
    int signal = 0;
    sigwait(&end, &signal);
    return 0;
}
