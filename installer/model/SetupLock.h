#pragma once
// One setup program at a time on the folders it writes: an Installer and an uninst write the same state
// folder, registry file and targets, so each takes this lock before it changes anything. It guards the
// folders it lies beside, the user's or the machine's, whoever runs the setup (root with a user's $HOME
// included). It is a lock on a file, which the kernel frees when its holder ends in any way: a setup
// program that crashed or was killed never blocks the next one.

#include "installer/model/SystemFolders.h"

#include <string>
#include <vector>

class SetupLock {
public:
    // The lock of a folder (resolved): "<its parent>/.orvantel-setup/orvantel_setup.lock".
    static std::string PathFor(const std::string& folder);
    // The lock of the install that a journal belongs to: that of the state folder it lies in.
    static std::string PathForJournal(const std::string& journalPath);
    // The locks a setup of these folders takes: that of the state folder (the journals) and that of the
    // registry store's folder (the shared records), so that sessions whose variables place one of them
    // elsewhere still meet at the other. The default handler's list and the service units lie in the
    // configuration folder that holds the registry store (unless $ORVANTEL_REGISTRY_DIR places it).
    static std::vector<std::string> PathsFor(const SystemFolders& folders);

    // A folder a setup made and would take away now, but that holds nothing but the setup lock's folder
    // (through folders that hold nothing else): the lock's folder notes it, and the holder that finds it
    // so as it lets go takes it away. False when it holds anything else.
    static bool LeaveToLock(const std::string& folder);

    // The folders a holder took away as it let go, at folder and below, go under another name first
    // (folder + ".orvantel-setup-gone"): what one killed on the way left is taken away.
    static void RemoveGone(const std::string& folder);

    // Takes the lock when it is free. Its folder is made (mode 0700) when missing, never inside another
    // user's folder; a folder that is not this user's own, that others can write, or a link is left as
    // it is, and then the lock cannot be had.
    explicit SetupLock(const std::string& path) : SetupLock(std::vector<std::string>{path}) {}
    // Takes every one of the locks, in one order whoever takes them, or none of them.
    explicit SetupLock(std::vector<std::string> paths);
    ~SetupLock();
    SetupLock(const SetupLock&) = delete;
    SetupLock& operator=(const SetupLock&) = delete;

    // Another setup program holds a lock.
    bool Busy() const { return busy_; }
    // This setup holds the locks; else it must change nothing.
    bool Held() const { return !held_.empty(); }
    // Why a lock could not be had (not Busy), in the installer's language; empty when held or busy.
    const std::string& Failure() const { return failure_; }

private:
    void Release();

    struct Lock {
        int fd;
        std::string path;
    };
    std::vector<Lock> held_;
    bool busy_ = false;
    std::string failure_;
};
