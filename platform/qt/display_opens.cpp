#include "platform/qt/display_opens.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The child's answer: '1' when the display opened, '0' when it did not; none while it waits.
[[noreturn]] void OpenInChild(const std::string& name, int answer)
{
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    const char opened = xcb_connection_has_error(connection) == 0 ? '1' : '0';
    (void)!::write(answer, &opened, 1);
    ::_exit(0);
}

platform::display_answer XDisplayOpens(const std::string& name)
{
    using platform::display_answer;
    if (name.empty()) return display_answer::fails;
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0) return display_answer::fails;
    const pid_t child = ::fork();
    if (child == 0) OpenInChild(name, answer[1]);
    ::close(answer[1]);
    display_answer result = display_answer::fails;
    if (child > 0) {
        const auto deadline = std::chrono::steady_clock::now() + platform::display_answer_bound;
        pollfd ready{answer[0], POLLIN, 0};
        int polled = 0;
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
        } while (polled < 0 && errno == EINTR);
        char opened = 0;
        if (polled == 0)
            result = display_answer::silent;
        else if (polled > 0 && ::read(answer[0], &opened, 1) == 1 && opened == '1')
            result = display_answer::opens;
        ::kill(child, SIGKILL);  // one that waits on a silent display; gone already otherwise
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(answer[0]);
    return result;
}

}  // namespace

platform::display_answer platform::display_opens()
{
    const std::string named = Variable("QT_QPA_PLATFORM");
    if (!named.empty() && named.rfind("xcb", 0) != 0) return display_answer::opens;
    if (named.empty() && !Variable("WAYLAND_DISPLAY").empty()) return display_answer::opens;
    return XDisplayOpens(Variable("DISPLAY"));
}
