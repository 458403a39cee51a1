/*
 * Passes small messages between processes of one user over Unix datagram sockets. open() binds a
 * socket at the path made from the window's name, post() encodes a message and sends it there from
 * a short-lived socket, and receive() checks the sender's credentials before it decodes the
 * datagram. Both ends derive the path with socket_path, so the name is all they need to share.
 * encode and decode must keep the same field order and widths.
 */
#include "platform/window_channel.h"

#include "platform/folders.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace {

constexpr size_t kHead = 20;  // message, wparam, lparam, little-endian

bool make_address(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit as well: on Linux sun_path has 108 bytes, so the longest path
    // accepted is 107 bytes.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A socket file that this user made: the only kind a message goes to or is replaced.
bool own_socket(const std::string& path)
{
    struct stat info {};
    // lstat does not follow a link, so a symbolic link at the path is refused even when it leads
    // to a socket of this user.
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == geteuid();
}

void put(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

// Undoes put by starting at the highest byte: the bytes 02 01 give 1, then 1 * 256 + 2 = 258.
uint64_t get(const unsigned char* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

}  // namespace

std::string window_channel::socket_path(const std::string& window_name)
{
    return runtime_dir() + "/" + window_name + ".window";
}

std::unique_ptr<window_channel> window_channel::open(const std::string& window_name)
{
    const std::string path = socket_path(window_name);
    sockaddr_un address;
    if (!runtime_dir_ready() || !make_address(path, address)) return nullptr;
    const int handle = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0) return nullptr;
    const int on = 1;
    // bind fails on a path that exists, so a socket left by an earlier run has to go first.
    // Anything else at the path stays, and bind then fails.
    if (own_socket(path)) ::unlink(path.c_str());
    // The socket file gets its mode from the umask at bind, here leaving nothing to group and
    // others. The mask belongs to the whole process and is put back whether bind worked or not.
    const mode_t old_mask = ::umask(0077);
    // Credentials are switched on before the socket has a name, so no datagram can arrive without
    // them.
    const bool bound = ::setsockopt(handle, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0 &&
                       ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(old_mask);
    if (!bound) {
        ::close(handle);
        return nullptr;
    }
    return std::unique_ptr<window_channel>(new window_channel(handle, path));
}

window_channel::~window_channel()
{
    ::close(handle_);
    if (own_socket(path_)) ::unlink(path_.c_str());
}

std::optional<window_message> window_channel::receive(int timeout_ms)
{
    pollfd ready{handle_, POLLIN, 0};
    while (::poll(&ready, 1, timeout_ms) > 0) {
        unsigned char data[kHead + kMaxText];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec io{data, sizeof data};
        msghdr header{};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(handle_, &header, MSG_DONTWAIT);
        if (got < 0) continue;
        const cmsghdr* c = CMSG_FIRSTHDR(&header);
        ucred sender{};
        if (c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) std::memcpy(&sender, CMSG_DATA(c), sizeof sender);
        // A datagram without credentials, from another user or cut to the buffer's size is
        // dropped, and the loop waits for the next one.
        if (!c || sender.uid != geteuid() || (header.msg_flags & MSG_TRUNC)) continue;
        if (std::optional<window_message> m = decode(data, static_cast<size_t>(got))) return m;
    }
    return std::nullopt;
}

std::string window_channel::encode(const window_message& message)
{
    std::string datagram;
    put(datagram, message.message, 4);
    put(datagram, message.wparam, 8);
    put(datagram, static_cast<uint64_t>(message.lparam), 8);
    return datagram + message.text;
}

std::optional<window_message> window_channel::decode(const unsigned char* data, size_t length)
{
    // The text is whatever follows the 20 head bytes: a datagram of 25 bytes carries 5 bytes of
    // text, one of exactly 20 an empty text.
    if (length < kHead || length > kHead + kMaxText) return std::nullopt;
    window_message m;
    m.message = static_cast<uint32_t>(get(data, 4));
    m.wparam = get(data + 4, 8);
    m.lparam = static_cast<int64_t>(get(data + 12, 8));
    m.text.assign(reinterpret_cast<const char*>(data + kHead), length - kHead);
    return m;
}

bool window_channel::post(const std::string& window_name, const window_message& message, int wait_ms)
{
    const std::string path = socket_path(window_name);
    sockaddr_un address;
    if (message.text.size() > kMaxText || !make_address(path, address) || !own_socket(path)) return false;
    const std::string datagram = encode(message);
    const int handle = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0) return false;
    // The wait is split into seconds and microseconds: 1500 ms becomes 1 s and 500,000 us.
    const timeval limit{wait_ms / 1000, (wait_ms % 1000) * 1000};
    if (wait_ms > 0) ::setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Without a wait, a full queue fails at once; with one, the send blocks up to the limit set
    // above. MSG_NOSIGNAL turns a broken socket into an error instead of SIGPIPE.
    const ssize_t sent = ::sendto(handle, datagram.data(), datagram.size(), (wait_ms > 0 ? 0 : MSG_DONTWAIT) | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(handle);
    return sent == static_cast<ssize_t>(datagram.size());
}

bool window_channel::exists(const std::string& window_name) { return own_socket(socket_path(window_name)); }

}  // namespace platform
