#pragma once
// Keeps a second desktop of the same user from starting: a lock on "<runtime dir>/<name>.lock" held for
// the life of the object (the kernel frees it when the process ends). A later start that finds the
// lock taken asks the holder, through the window channel of the same name, to show its window of a
// title with a show command.

#include "platform/qt/channel_listener.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class named_mutex;
}

class CSingleInstanceLock {
public:
    // The show commands a start passes.
    static constexpr int kShowMaximized = 3;
    static constexpr int kRestore = 9;
    using show_request = std::function<void(const std::string& title, int show)>;

    CSingleInstanceLock();
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // True when this process now holds the name; it then takes the requests of later starts. False when
    // another instance holds it: that one is asked to show its window of this title with the show
    // command. The flag changes nothing.
    bool Lock(const std::string& name, int flag = 0, const std::string& title = std::string(), int show = 0);
    // What the holder does with a later start's request; it runs on the UI thread.
    void OnShowRequest(show_request handler) { on_show_ = std::move(handler); }

private:
    std::unique_ptr<platform::named_mutex> mutex_;  // null while nothing is held
    std::unique_ptr<platform::channel_listener> requests_;
    show_request on_show_;
    std::string name_;
};
