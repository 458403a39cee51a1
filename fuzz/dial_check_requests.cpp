// Any bytes as what a client sends the simulator's dial-check service, over a loopback connection:
// a whole GET head within the bound is answered 200 and recorded, anything else is refused.

#include "fuzz/check.h"
#include "tools/platform_sim/dial_check_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr size_t kHeadLimit = 8192;  // the service reads no more than this, and a little beyond

std::string exchange(uint16_t port, const uint8_t* data, size_t size)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    fuzz_check(fd >= 0, "a socket opens");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    fuzz_check(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0, "the service takes connections");
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the service answered and closed before reading it all
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform_sim::dial_check_http service("127.0.0.1", 0, 1);
    const size_t before = service.requests().size();
    const std::string answer = exchange(service.port(), data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool whole_get = text.rfind("GET ", 0) == 0 && text.find("\r\n\r\n") != std::string::npos;
    if (answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0) {
        fuzz_check(whole_get, "only a whole GET head is answered 200");
        fuzz_check(service.requests().size() == before + 1, "an answered request is recorded");
    } else {
        // A head cut short by the client's end gets no answer at all.
        fuzz_check(answer.empty() || answer.rfind("HTTP/1.1 400 Bad Request\r\n", 0) == 0 || size > kHeadLimit,
                   "anything else is answered 400 or not at all");
        fuzz_check(service.requests().size() == before, "a refused request is not recorded");
    }
    return 0;
}
