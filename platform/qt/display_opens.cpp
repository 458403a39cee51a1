/*
 * Tells whether the display named by the environment would open, before the program commits to it,
 * and keeps a display start from hanging unnoticed. display_opens first settles whether X is used
 * at all, then asks who serves the local socket, and only then lets a child process try the
 * connection, so that a silent server blocks the child alone. start_display_bounded sets a
 * watchdog thread beside the real start, and restart_without_display runs the same program again
 * without the display variables.
 */
#include "platform/qt/display_opens.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The child's answer: '1' when the display opened, '0' when it did not; none while it waits.
[[noreturn]] void OpenInChild(const std::string& name, int answer)
{
    // This may block for as long as the server is silent. xcb_connect reports failure through the
    // connection's error state, not by a null pointer.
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
    // When fork fails, child is -1: nothing is waited for and the result stays fails.
    const pid_t child = ::fork();
    if (child == 0) OpenInChild(name, answer[1]);
    ::close(answer[1]);
    // The parent's copy of the write end is closed by now, so a child that dies without answering
    // ends the pipe: poll wakes, read gives 0 and the result is fails, not silent.
    display_answer result = display_answer::fails;
    if (child > 0) {
        const auto deadline = std::chrono::steady_clock::now() + platform::display_answer_bound;
        pollfd ready{answer[0], POLLIN, 0};
        int polled = 0;
        do {
            // The time left is worked out anew after each interrupting signal, so signals do not
            // lengthen the wait. It is held at 0 or above because poll takes a negative timeout as
            // no limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
        } while (polled < 0 && errno == EINTR);
        char opened = 0;
        if (polled == 0)
            result = display_answer::silent;
        else if (polled > 0 && ::read(answer[0], &opened, 1) == 1 && opened == '1')
            result = display_answer::opens;
        ::kill(child, SIGKILL);  // one that waits on a silent display; gone already otherwise
        // Collects the child, which would otherwise remain as a zombie.
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(answer[0]);
    return result;
}

// The sockets a local X display is reached at, in the order xcb tries them (an abstract name begins with
// a zero byte); none for one reached over the network.
std::vector<std::string> LocalSockets(const std::string& name)
{
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos) return {};
    // A name that is a path is itself the socket: "/run/x:0" gives "/run/x".
    if (name.front() == '/') return {name.substr(0, colon)};
    std::string host = name.substr(0, colon);
    std::string protocol;
    if (const size_t slash = host.find('/'); slash != std::string::npos) {
        protocol = host.substr(0, slash);
        host.erase(0, slash + 1);
    }
    // ":0", "unix:0" and "unix/name:0" are local; "name:0" and "tcp/name:0" are not.
    if (protocol != "unix" && !(protocol.empty() && (host.empty() || host == "unix"))) return {};
    // The screen is cut off: in ":1.0" the number is "1". Without a dot, the rest of the name is
    // taken.
    const std::string number = name.substr(colon + 1, name.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return {};
    const std::string path = "/tmp/.X11-unix/X" + number;
    return {std::string(1, '\0') + path, path};
}

// Who listens at the first of the sockets that takes a connection; false when none does.
bool ServingUser(const std::vector<std::string>& sockets, uid_t& uid)
{
    for (const std::string& socket : sockets) {
        sockaddr_un address{};
        if (socket.size() >= sizeof address.sun_path) continue;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socket.data(), socket.size());
        // An abstract name is exactly the bytes counted, so a closing zero would make it another
        // name; a path counts its zero. For display 0 both come to 20: 2 + 18 for the abstract
        // name, 2 + 17 + 1 for the path.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket.size() + (socket[0] ? 1 : 0));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        ucred peer{};
        socklen_t size = sizeof peer;
        const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                              ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
        ::close(fd);
        if (answered) {
            uid = peer.uid;
            return true;
        }
    }
    return false;
}

// This user, root, and for root the user who asked for root.
bool Trusted(uid_t uid)
{
    if (uid == 0 || uid == ::getuid() || uid == ::geteuid()) return true;
    // The two variables count only when this process runs as root. The comparison is of text, so
    // the value must be the plain decimal uid.
    if (::geteuid() != 0) return false;
    for (const char* asking : {"PKEXEC_UID", "SUDO_UID"}) {
        const std::string named = Variable(asking);
        if (!named.empty() && named == std::to_string(uid)) return true;
    }
    return false;
}

}  // namespace

platform::display_answer platform::display_opens(uid_t* server)
{
    const std::string named = Variable("QT_QPA_PLATFORM");
    // Another Qt platform, such as "offscreen", needs no X display, so it is reported as opening
    // without a trial.
    if (!named.empty() && named.rfind("xcb", 0) != 0) return display_answer::opens;
    if (named.empty() && !Variable("WAYLAND_DISPLAY").empty()) return display_answer::opens;
    const std::string display = Variable("DISPLAY");
    uid_t uid = 0;
    // *server is written only when a local socket took the connection; otherwise it keeps the
    // caller's value.
    if (!display.empty() && ServingUser(LocalSockets(display), uid)) {
        if (server) *server = uid;
        if (!Trusted(uid)) return display_answer::foreign;
    }
    // Reached also by network displays and by local ones where no socket took a connection, with
    // the owner unknown.
    return XDisplayOpens(display);
}

void platform::start_display_bounded(const std::function<void()>& start, const std::function<void()>& given_up)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate catches a start that finished before this wait began. given_up runs on
        // this thread with the mutex held, so a start that returns meanwhile waits below until
        // given_up is done.
        if (!changed.wait_for(lock, display_start_bound, [&] { return started; })) given_up();
    });
    start();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        started = true;
    }
    changed.notify_one();
    // The thread uses this function's locals by reference, so it must end before they do.
    watchdog.join();
}

void platform::restart_without_display(char** argv)
{
    // These pointers borrow the strings of environ, which stay in place until execve has copied
    // them. The function returns only if execve fails.
    std::vector<char*> env;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM") env.push_back(*variable);
    }
    env.push_back(nullptr);
    ::execve("/proc/self/exe", argv, env.data());
}
