#pragma once
// A window channel read on the UI thread: each message a process of this user posts to the name is
// handed to a function there. The channel is looked at every 200 ms, between the thread's events.

#include "platform/window_channel.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace platform {

class channel_listener : public QObject {
public:
    using handler = std::function<void(const channel_message&)>;

    // Null when the channel cannot be opened (see window_channel::open).
    static std::unique_ptr<channel_listener> open(const std::string& window_name, handler on_message);

private:
    channel_listener(std::unique_ptr<window_channel> channel, handler on_message);
    void take_messages();

    std::unique_ptr<window_channel> channel_;
    handler on_message_;
    QTimer poll_;
};

}  // namespace platform
