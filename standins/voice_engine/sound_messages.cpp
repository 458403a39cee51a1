/*
 * Packs a message's words into one packet, each followed by a NUL, and splits a received packet
 * back into words. A descriptor can travel beside the packet as ancillary data. Nothing is kept
 * between calls: the socket's packet boundaries alone mark where a message ends.
 */
#include "standins/voice_engine/sound_messages.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace webrtc::voe::sound_messages {

namespace {
// A listing of many devices with long names fits; a longer packet is cut, and read as far as it came.
constexpr size_t kLargest = 64 * 1024;
}  // namespace

bool send(int channel, const message& m, int fd) {
  std::string packet;
  // An empty word still leaves its NUL, so an open with both names empty is 7 bytes and arrives as
  // three words. A word holding a NUL would arrive as two.
  for (const auto& word : m) {
    packet += word;
    packet += '\0';
  }
  if (packet.size() > kLargest) packet.resize(kLargest);
  iovec data{packet.data(), packet.size()};
  msghdr header{};
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&header);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  ssize_t sent;
  // MSG_NOSIGNAL makes a closed other end a failed send instead of a SIGPIPE.
  while ((sent = ::sendmsg(channel, &header, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return sent == static_cast<ssize_t>(packet.size());
}

bool receive(int channel, message& m, int* fd) {
  if (fd) *fd = -1;
  std::string packet(kLargest, '\0');
  iovec data{packet.data(), packet.size()};
  msghdr header{};
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  ssize_t got;
  while ((got = ::recvmsg(channel, &header, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  // Zero is the channel's end; an empty packet would read the same.
  if (got <= 0) return false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len != CMSG_LEN(sizeof(int))) continue;
    int passed;
    std::memcpy(&passed, CMSG_DATA(c), sizeof passed);
    // A descriptor that arrived is already open here, so one the caller does not take is closed,
    // or it would leak.
    if (fd && *fd < 0) *fd = passed;
    else ::close(passed);
  }
  packet.resize(static_cast<size_t>(got));
  m.clear();
  for (size_t start = 0; start < packet.size();) {
    const size_t end = std::min(packet.find('\0', start), packet.size());
    m.push_back(packet.substr(start, end - start));
    start = end + 1;
  }
  return !m.empty();
}

}  // namespace webrtc::voe::sound_messages
