#include "platform/named_mutex.h"

#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::named_mutex;

namespace {

constexpr const char* kName = "ORVANTEL_CLIENT_ENVFILE_MUTEX";

// The folder of the tests' locks: one per test program run.
const std::string& lock_folder()
{
    static const test_support::temp_dir folder;
    return folder.path();
}

// A child process that takes the lock, tells the parent, and waits for a byte before it lets go (or dies).
class lock_holder {
public:
    explicit lock_holder(bool unlock_before_exit)
    {
        int to_parent[2];
        int to_child[2];
        if (::pipe(to_parent) != 0 || ::pipe(to_child) != 0) return;
        const std::string& folder = lock_folder();  // made before the child starts
        pid_ = ::fork();
        if (pid_ == 0) {
            named_mutex mutex(folder, kName);
            const char held = mutex.lock() ? 'y' : 'n';
            char go;
            if (::write(to_parent[1], &held, 1) != 1 || ::read(to_child[0], &go, 1) != 1) std::_Exit(2);
            if (unlock_before_exit) mutex.unlock();
            std::_Exit(0);
        }
        ::close(to_parent[1]);
        ::close(to_child[0]);
        from_child_ = to_parent[0];
        to_child_ = to_child[1];
    }
    ~lock_holder()
    {
        ::close(from_child_);
        ::close(to_child_);
    }

    bool wait_until_held()
    {
        char held = 'n';
        return pid_ > 0 && ::read(from_child_, &held, 1) == 1 && held == 'y';
    }
    void release() { ASSERT_EQ(::write(to_child_, "x", 1), 1); }
    pid_t pid() const { return pid_; }
    int exit_status()
    {
        int status = -1;
        ::waitpid(pid_, &status, 0);
        return status;
    }

private:
    pid_t pid_ = -1;
    int from_child_ = -1;
    int to_child_ = -1;
};

using NamedMutexTest = ::testing::Test;

}  // namespace

// Every session of the user meets the same lock, whatever its runtime folder.
TEST_F(NamedMutexTest, LockFileLiesInItsFolderWhateverTheSession)
{
    test_support::scoped_env session("XDG_RUNTIME_DIR", "/nonexistent");
    named_mutex mutex(lock_folder(), kName);
    EXPECT_EQ(mutex.path(), lock_folder() + "/ORVANTEL_CLIENT_ENVFILE_MUTEX.lock");
    ASSERT_TRUE(mutex.lock());
    EXPECT_EQ(::access(mutex.path().c_str(), F_OK), 0);
    mutex.unlock();
}

TEST_F(NamedMutexTest, AnotherProcessWaitsUntilTheHolderUnlocks)
{
    lock_holder holder(true);
    ASSERT_TRUE(holder.wait_until_held());
    named_mutex mutex(lock_folder(), kName);
    EXPECT_FALSE(mutex.try_lock());
    EXPECT_EQ(mutex.error(), EWOULDBLOCK);  // held, not broken
    holder.release();
    EXPECT_TRUE(mutex.lock());  // blocks until the child has unlocked
    mutex.unlock();
    EXPECT_EQ(holder.exit_status(), 0);
}

// Whoever holds the lock can be named, and only while it holds it: not a process waiting for it, nor
// one that let go.
TEST_F(NamedMutexTest, HolderIsTheProcessThatHoldsIt)
{
    named_mutex mutex(lock_folder(), kName);
    EXPECT_EQ(mutex.holder(), -1);
    lock_holder holder(true);
    ASSERT_TRUE(holder.wait_until_held());
    EXPECT_EQ(mutex.holder(), holder.pid());
    std::thread waiter([&] {
        named_mutex waiting(lock_folder(), kName);
        waiting.lock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // waiting or not yet: the holder is the same
    EXPECT_EQ(mutex.holder(), holder.pid());
    holder.release();
    waiter.join();
    EXPECT_EQ(holder.exit_status(), 0);
    EXPECT_EQ(mutex.holder(), -1) << "the waiter took it and let go";
}

TEST_F(NamedMutexTest, DeadHolderFreesTheLock)
{
    lock_holder holder(false);
    ASSERT_TRUE(holder.wait_until_held());
    holder.release();
    EXPECT_EQ(holder.exit_status(), 0);
    named_mutex mutex(lock_folder(), kName);
    EXPECT_TRUE(mutex.try_lock());
}

TEST_F(NamedMutexTest, ThreadsOfOneProcessExcludeEachOther)
{
    named_mutex first(lock_folder(), kName);
    ASSERT_TRUE(first.lock());
    bool taken = true;
    std::thread other([&] {
        named_mutex second(lock_folder(), kName);
        taken = second.try_lock();
    });
    other.join();
    EXPECT_FALSE(taken);
    first.unlock();
}

// A lock that cannot be had says why, and still keeps the threads of this process apart.
TEST_F(NamedMutexTest, MissingFolderSaysWhyAndStillSerialisesThisProcess)
{
    named_mutex mutex(lock_folder() + "/missing", kName);
    EXPECT_FALSE(mutex.lock());
    EXPECT_EQ(mutex.error(), ENOENT);
    named_mutex other(lock_folder() + "/missing", kName);
    EXPECT_FALSE(other.try_lock());
    EXPECT_EQ(other.error(), EWOULDBLOCK);
    mutex.unlock();
}
