#pragma once
// One desktop per data folder, whatever session starts it: a lock on "<data folder>/<name>.lock" held
// for the life of the object (the kernel frees it when the process ends). While the desktop runs, and
// not once it ends, it also holds "<name>.running.lock" and takes the requests of later starts through
// a window channel named after the folder. A later start asks a running desktop to show its window of a
// title with a show command; it waits for an ending one to end, and then holds the lock itself.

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

    // Why Lock did not take the lock.
    enum class Refusal {
        kNone,
        kAskedTheHolder,     // a running desktop was asked for its window
        kHolderUnreachable,  // a desktop runs (in another session) where no request reaches it
        kLockFailed,         // the lock file cannot be had (see Failure)
    };

    explicit CSingleInstanceLock(std::string folder);
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // True when this process now holds the name; it then takes the requests of later starts. False when
    // another desktop runs on the folder or the lock cannot be taken: Refused says which. The flag
    // changes nothing.
    bool Lock(const std::string& name, int flag = 0, const std::string& title = std::string(), int show = 0);
    Refusal Refused() const { return refusal_; }
    // With kLockFailed: the lock file and the errno that says why.
    const std::string& LockPath() const { return lock_path_; }
    int Error() const { return error_; }
    // This desktop is ending: later starts no longer ask it for a window but wait for its end.
    void Ending();
    // What the holder does with a later start's request; it runs on the UI thread.
    void OnShowRequest(show_request handler) { on_show_ = std::move(handler); }

private:
    bool Hold(std::unique_ptr<platform::named_mutex> mutex, const std::string& channel);
    bool Refuse(Refusal why, const platform::named_mutex* failed = nullptr);
    bool HolderRuns() const;

    std::string folder_;
    std::string name_;
    std::unique_ptr<platform::named_mutex> mutex_;    // null while nothing is held
    std::unique_ptr<platform::named_mutex> running_;  // null once the desktop ends
    std::unique_ptr<platform::channel_listener> requests_;
    show_request on_show_;
    Refusal refusal_ = Refusal::kNone;
    std::string lock_path_;
    int error_ = 0;
};
