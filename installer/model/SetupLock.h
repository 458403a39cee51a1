#pragma once
// One setup program at a time: an Installer and an uninst write the same target, registry file and
// journal, so each takes this lock before it changes anything. There is one lock for each user and one
// for the machine (the installs for every user). It is a lock on a file, which the kernel frees when
// its holder ends in any way: a setup program that crashed or was killed never blocks the next one.

#include <string>

class SetupLock {
public:
    // This user's lock in $XDG_RUNTIME_DIR, else in the user's private data folder (made when missing),
    // or the machine's in /run, where only root can make files. Empty when this user has no home.
    static std::string PathFor(bool systemWide);
    // The lock of the install that a journal belongs to: the machine's for a journal in the machine's
    // state folder (IsMachineJournal), else this user's.
    static std::string PathForJournal(const std::string& journalPath);

    // Takes the lock when it is free.
    explicit SetupLock(const std::string& path);
    ~SetupLock();
    SetupLock(const SetupLock&) = delete;
    SetupLock& operator=(const SetupLock&) = delete;

    // Another setup program holds the lock. A lock file that cannot be made holds no one back: the setup
    // then goes on as it would without the lock.
    bool Busy() const { return busy_; }

private:
    int fd_ = -1;
    bool busy_ = false;
};
