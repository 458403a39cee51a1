#pragma once
// Keeps a second desktop of the same user from starting: a lock on "<runtime dir>/<name>.lock" held for
// the life of the object (the kernel frees it when the process ends).

#include <memory>
#include <string>

namespace platform {
class named_mutex;
}

class CSingleInstanceLock {
public:
    CSingleInstanceLock();
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // True when this process now holds the name; false when another instance holds it. The flag, title
    // and show command are kept for the callers and change nothing.
    bool Lock(const std::string& name, int flag = 0, const std::string& title = std::string(), int show = 0);

private:
    std::unique_ptr<platform::named_mutex> mutex_;  // null while nothing is held
    std::string name_;
};
