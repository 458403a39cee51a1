#pragma once
// Messages to a window of the desktop, in place of posting window messages: each window that takes
// them has a datagram socket named after it in the runtime folder. Posting never waits; a window
// takes messages only from processes of its own user, and messages go only to a socket of that user.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct window_message {
    uint32_t message = 0;
    uint64_t wparam = 0;
    int64_t lparam = 0;
    std::string text;  // at most kMaxText bytes
};

class window_channel {
public:
    static constexpr size_t kMaxText = 1024;

    // The window's mailbox; null when it cannot be made, or when the runtime folder is not ready (see
    // runtime_dir_ready). A stale socket of our own user is replaced.
    static std::unique_ptr<window_channel> open(const std::string& window_name);
    ~window_channel();
    window_channel(const window_channel&) = delete;
    window_channel& operator=(const window_channel&) = delete;

    // The next message from a process of this user within the time-out; nothing otherwise.
    std::optional<window_message> receive(int timeout_ms);

    // False when no window of that name belongs to this user, or its queue is full. With a wait, a full
    // queue is given that long to make room (for the messages that must not be lost among frames).
    static bool post(const std::string& window_name, const window_message& message, int wait_ms = 0);
    static bool exists(const std::string& window_name);
    static std::string socket_path(const std::string& window_name);

    // A message as one datagram carries it: the head (message, wparam, lparam, little-endian), then
    // the text. decode is empty for a datagram shorter than the head or longer than the text may be.
    static std::string encode(const window_message& message);
    static std::optional<window_message> decode(const unsigned char* data, size_t length);

private:
    window_channel(int handle, std::string path) : handle_(handle), path_(std::move(path)) {}

    int handle_;
    std::string path_;
};

}  // namespace platform
