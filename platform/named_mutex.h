#pragma once
// A lock shared by the processes of this user and the threads of this one, known by a name: flock on
// "<lock dir>/<name>.lock" (the data folder is made when it is the lock dir and missing), with an in-process mutex in front so that threads of one process queue
// on that. The kernel frees the lock when its holder dies. Not recursive: a thread that holds it must
// not lock it again.

#include <mutex>
#include <string>

namespace platform {

class named_mutex {
public:
    explicit named_mutex(const std::string& name);
    ~named_mutex();  // releases the lock when this object holds it
    named_mutex(const named_mutex&) = delete;
    named_mutex& operator=(const named_mutex&) = delete;

    // Waits without limit. False when the lock file cannot be opened or locked: then only the threads of
    // this process are kept out until unlock.
    bool lock();
    // True when the lock was free and is now held; false when it holds nothing.
    bool try_lock();
    void unlock();

    const std::string& path() const { return path_; }

private:
    bool lock_file(int operation);

    std::mutex& in_process_;
    std::string path_;
    bool make_dir_;  // the lock dir is the data folder, which start-up may not have made yet
    int fd_ = -1;
    bool locked_ = false;
};

}  // namespace platform
