#pragma once
// One setup program at a time on a state folder: an Installer and an uninst write the same state
// folder, registry file and targets, so each takes this lock before it changes anything. It guards the
// state folder it lies beside, the user's or the machine's, whoever runs the setup (root with a user's
// $HOME included). It is a lock on a file, which the kernel frees when its holder ends in any way: a
// setup program that crashed or was killed never blocks the next one.

#include <string>

class SetupLock {
public:
    // The lock of the state folder (resolved): "<its parent>/.orvantel-setup/orvantel_setup.lock".
    static std::string PathFor(const std::string& stateFolder);
    // The lock of the install that a journal belongs to: that of the state folder it lies in.
    static std::string PathForJournal(const std::string& journalPath);

    // Takes the lock when it is free. Its folder is made (mode 0700) when missing, never inside another
    // user's folder; a folder that is not this user's own, that others can write, or a link is left as
    // it is, and then the lock cannot be had.
    explicit SetupLock(const std::string& path);
    ~SetupLock();
    SetupLock(const SetupLock&) = delete;
    SetupLock& operator=(const SetupLock&) = delete;

    // Another setup program holds the lock.
    bool Busy() const { return busy_; }
    // This setup holds the lock; else it must change nothing.
    bool Held() const { return fd_ >= 0; }
    // Why the lock could not be had (not Busy), in the installer's language; empty when held or busy.
    const std::string& Failure() const { return failure_; }

private:
    int fd_ = -1;
    bool busy_ = false;
    std::string failure_;
};
