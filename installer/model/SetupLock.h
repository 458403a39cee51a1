#pragma once
// One setup program at a time: an Installer and an uninst write the same target, registry file and
// journal, so each takes this lock before it changes anything. There is one lock for each user and one
// for the machine (the installs for every user). It is a lock on a file, which the kernel frees when
// its holder ends in any way: a setup program that crashed or was killed never blocks the next one.

#include <string>

class SetupLock {
public:
    // This user's lock in their home (PathInHome), the same in every session whatever its environment
    // says, or the machine's in /run, where only root can make files. Empty when this user has no home.
    static std::string PathFor(bool systemWide);
    // This user's lock in a private folder of the home; empty for no home.
    static std::string PathInHome(const std::string& home);
    // The lock of the install that a journal belongs to: the machine's for a journal in the machine's
    // state folder (IsMachineJournal), else this user's.
    static std::string PathForJournal(const std::string& journalPath);

    // Takes the lock when it is free. Its folder is made (mode 0700) when missing; one that is not this
    // user's own, that others can write, or a link is left as it is and holds no lock file.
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
