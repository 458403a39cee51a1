#pragma once
// The setup lock as the Installer holds it: while this setup runs, a second Installer that finds the
// lock taken asks this one, through the window channel named after the lock, to bring its windows to
// the front.

#include "installer/model/SetupLock.h"
#include "platform/window_channel.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

class RunningSetup : public QObject {
public:
    explicit RunningSetup(const std::string& lockPath);
    ~RunningSetup() override;

    // Another setup program holds the lock; this one is to say so and end.
    bool Busy() const { return lock_.Busy(); }
    // Asks the setup that holds the lock to come to the front (an uninst, which has no windows, is not
    // asked).
    void BringRunningOneToFront() const;

private:
    void TakeRequests();

    SetupLock lock_;
    std::string windowName_;
    std::unique_ptr<platform::window_channel> channel_;
    QTimer poll_;
};
