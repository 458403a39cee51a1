/*
 * Polls a window channel from a timer on the owning thread's event loop and passes what arrives to
 * a handler. The channel is opened first, so a listener exists only when there is one to read.
 */
#include "platform/qt/channel_listener.h"

namespace platform {
namespace {

constexpr int kPollMs = 200;

}  // namespace

std::unique_ptr<channel_listener> channel_listener::open(const std::string& window_name, handler on_message)
{
    std::unique_ptr<window_channel> channel = window_channel::open(window_name);
    if (!channel) return nullptr;
    return std::unique_ptr<channel_listener>(new channel_listener(std::move(channel), std::move(on_message)));
}

channel_listener::channel_listener(std::unique_ptr<window_channel> channel, handler on_message)
    : channel_(std::move(channel)), on_message_(std::move(on_message))
{
    connect(&poll_, &QTimer::timeout, this, &channel_listener::take_messages);
    poll_.start(kPollMs);
}

// Takes messages until receive gives none, so several that came between two ticks are handed over
// in one.
void channel_listener::take_messages()
{
    while (const std::optional<channel_message> message = channel_->receive(0)) on_message_(*message);
}

}  // namespace platform
