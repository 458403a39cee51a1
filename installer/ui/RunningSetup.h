#pragma once
// The setup locks as the Installer holds them: while this setup runs, a second Installer that finds a
// lock taken asks this one, through the window channel named after the locks, to bring its windows to
// the front.

#include "installer/model/SetupLock.h"
#include "platform/qt/channel_listener.h"

#include <memory>
#include <string>
#include <vector>

class RunningSetup {
public:
    explicit RunningSetup(const std::vector<std::string>& lockPaths);
    ~RunningSetup();

    // Another setup program holds the lock; this one is to say so and end.
    bool Busy() const { return lock_.Busy(); }
    // Neither held nor busy: why (the setup is to say so and end).
    const std::string& Failure() const { return lock_.Failure(); }
    // Asks the setup that holds the lock to come to the front (an uninst, which has no windows, is not
    // asked).
    void BringRunningOneToFront() const;

private:
    SetupLock lock_;
    std::string windowName_;
    std::unique_ptr<platform::channel_listener> requests_;
};
