#include "platform/jack_metadata.h"

#include "support/users.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_users::finish;
using test_users::start_as;

constexpr int kUnguarded = 1;
constexpr int kHeld = 2;

// A database is left as a killed start leaves it: its folder with region files in it.
void make_database(const fs::path& folder)
{
    fs::create_directories(folder);
    std::ofstream(folder / "__db.001") << "region";
}

fs::path database_of(const std::string& shm, uid_t uid) { return fs::path(shm) / ("jack_db-" + std::to_string(uid)); }

std::string lock_file_of(const std::string& shm, uid_t uid) { return database_of(shm, uid).string() + ".lock"; }

// A socket bound at path; listening when `listens`, else closed at once and left behind as a killed
// server leaves its socket.
int bind_socket(const std::string& path, bool listens)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
    if (listens && ::listen(fd, 4) == 0) return fd;
    ::close(fd);
    return -1;
}

// A process of `uid` holding what `make` made until the test ends it; started once it has made it.
class holder {
public:
    holder(uid_t uid, const std::function<bool()>& make)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        pid_ = start_as(uid, [&] {
            const char made = make() ? '1' : '0';
            (void)!::write(ready[1], &made, 1);
            ::pause();
            return 0;
        });
        ::close(ready[1]);
        char made = '0';
        made_ = ::read(ready[0], &made, 1) == 1 && made == '1';
        ::close(ready[0]);
    }
    ~holder() { test_users::stop(pid_); }
    holder(const holder&) = delete;
    holder& operator=(const holder&) = delete;
    bool made() const { return made_; }

private:
    pid_t pid_ = -1;
    bool made_ = false;
};

// One start of the user's, in a child that cannot hang the test: how it went, or -1 when it hung.
int start_in_child(const std::string& shm)
{
    return finish(start_as(::geteuid(), [&] {
        const platform::jack_metadata_lock start(shm);
        return start.unguarded().empty() ? kHeld : kUnguarded;
    }));
}

TEST(JackMetadata, RemovedUnlessAServerOfTheUserRuns)
{
    const uid_t uid = ::getuid();
    const uid_t other_uid = uid + 1;
    const std::string name = "_" + std::to_string(uid) + "_0";
    struct Case {
        const char* what;
        std::function<bool(const std::string& shm, std::vector<int>& held)> plant;
        bool kept;
    };
    const auto server = [](const std::string& file, bool listens) {
        return [=](const std::string& shm, std::vector<int>& held) {
            held.push_back(bind_socket(shm + "/" + file, listens));
            return !listens || held.back() >= 0;
        };
    };
    const std::vector<Case> cases = {
        {"no server", [](const std::string&, std::vector<int>&) { return true; }, false},
        {"the default server", server("jack_default" + name, true), true},
        {"a server named with underscores", server("jack_my_studio" + name, true), true},
        {"a killed server's socket", server("jack_default" + name, false), false},
        {"a regular file of a server's name",
         [&](const std::string& shm, std::vector<int>&) { return std::ofstream(shm + "/jack_default" + name).good(); }, false},
        {"another user's server", server("jack_default_" + std::to_string(other_uid) + "_0", true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test_support::temp_dir shm;
        make_database(database_of(shm.path(), uid));
        make_database(database_of(shm.path(), other_uid));
        std::vector<int> held;
        ASSERT_TRUE(c.plant(shm.path(), held));

        EXPECT_EQ(start_in_child(shm.path()), kHeld);

        EXPECT_EQ(fs::exists(database_of(shm.path(), uid) / "__db.001"), c.kept);
        EXPECT_TRUE(fs::exists(database_of(shm.path(), other_uid) / "__db.001")) << "another user's database is theirs";
        for (const int fd : held) ::close(fd);
    }
}

// Another user cannot keep the database from being cleaned by a server's socket of the user's name.
TEST(JackMetadata, AnotherUsersSocketOfAServersNameIsNoServer)
{
    if (!test_users::can_be_another_user()) GTEST_SKIP() << "only root can act as another user";
    const test_users::shared_folder shm;
    const uid_t uid = ::getuid();
    make_database(database_of(shm.path(), uid));
    const std::string socket = shm.path() + "/jack_default_" + std::to_string(uid) + "_0";
    const holder other(test_users::kOtherUser, [&] { return bind_socket(socket, true) >= 0; });
    ASSERT_TRUE(other.made());

    EXPECT_EQ(start_in_child(shm.path()), kHeld);
    EXPECT_FALSE(fs::exists(database_of(shm.path(), uid)));
}

// Whatever lies in the lock file's place, the start goes on at once without it, leaves the database
// alone (another start may be making it) and says why.
TEST(JackMetadata, OnlyARegularFileOfTheUsersIsTheLock)
{
    const uid_t uid = ::getuid();
    struct Case {
        const char* what;
        std::function<bool(const std::string& lock_file)> plant;
        bool needs_another_user;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [](const std::string& lock_file) { return ::mkfifo(lock_file.c_str(), 0666) == 0; }, false},
        {"a link to a file of the user's",
         [](const std::string& lock_file) {
             std::ofstream(lock_file + ".target") << "kept";
             return ::symlink((lock_file + ".target").c_str(), lock_file.c_str()) == 0;
         },
         false},
        {"a folder", [](const std::string& lock_file) { return fs::create_directory(lock_file); }, false},
        {"another user's file, held by that user", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_another_user && !test_users::can_be_another_user()) {
            std::printf("skipped (only root can act as another user): %s\n", c.what);
            continue;
        }
        const test_users::shared_folder shm;
        const std::string lock_file = lock_file_of(shm.path(), uid);
        make_database(database_of(shm.path(), uid));
        const holder other(test_users::other_user(), [&] {
            if (c.plant) return c.plant(lock_file);
            const int fd = ::open(lock_file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        });
        ASSERT_TRUE(other.made());

        EXPECT_EQ(start_in_child(shm.path()), kUnguarded);
        EXPECT_TRUE(fs::exists(database_of(shm.path(), uid) / "__db.001"));
    }
}

// While a start is under way no other start may clear the database: the lock is not to be had alone.
TEST(JackMetadata, NoneClearsTheDatabaseWhileAStartIsUnderWay)
{
    const test_support::temp_dir shm;
    const std::string lock_file = lock_file_of(shm.path(), ::getuid());
    const auto taken = [&] {
        const int fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
        const bool busy = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0) ::close(fd);
        return busy;
    };
    {
        const platform::jack_metadata_lock start(shm.path());
        EXPECT_EQ(start.unguarded(), "");
        EXPECT_TRUE(taken());
    }
    EXPECT_FALSE(taken());
}

// A start of the user's that never ends holds a later one only for the longest wait. That one then opens
// the database as it is, and no start after it clears the database under it, whether or not the stuck
// one has ended.
TEST(JackMetadata, AStartThatNeverEndsHoldsTheNextOnlyForAWhile)
{
    const test_support::temp_dir shm;
    const auto start_and_stay = [&] {
        static platform::jack_metadata_lock start(shm.path());
        return start.unguarded().empty();
    };
    auto stuck = std::make_unique<holder>(::geteuid(), start_and_stay);
    ASSERT_TRUE(stuck->made());
    make_database(database_of(shm.path(), ::getuid()));  // the stuck start's, half made

    const auto begun = std::chrono::steady_clock::now();
    const holder waited(::geteuid(), [&] { return !start_and_stay(); });
    ASSERT_TRUE(waited.made());
    EXPECT_GE(std::chrono::steady_clock::now() - begun, platform::jack_metadata_lock::kLongestWait);
    stuck.reset();

    EXPECT_EQ(start_in_child(shm.path()), kUnguarded);
    EXPECT_TRUE(fs::exists(database_of(shm.path(), ::getuid()) / "__db.001"));
}

TEST(JackMetadata, NothingToRemoveIsNoError)
{
    const test_support::temp_dir shm;
    { const platform::jack_metadata_lock start(shm.path() + "/missing"); }
    { const platform::jack_metadata_lock start(shm.path()); }
    EXPECT_FALSE(fs::exists(database_of(shm.path(), ::getuid())));
}

}  // namespace

// A socket of the user's at a server's name that answers the first request on each connection, as a
// running jackd does, while it lives: its result first, then the rest of its answer a moment later.
// It counts the answers it could not finish (a peer that closed too early).
class answering_socket {
public:
    explicit answering_socket(const std::string& path) : fd_(bind_socket(path, true)), serving_([this] { serve(); }) {}
    ~answering_socket()
    {
        ::shutdown(fd_, SHUT_RDWR);  // ends the accept
        serving_.join();
        ::close(fd_);
    }
    answering_socket(const answering_socket&) = delete;
    answering_socket& operator=(const answering_socket&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    void serve()
    {
        for (int client; (client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ::close(client)) {
            char request[93];
            const int32_t result = 0;
            const char rest[69] = "orvantel_probe";  // the name, then the status
            if (::recv(client, request, sizeof request, MSG_WAITALL) <= 0) continue;
            if (::send(client, &result, sizeof result, MSG_NOSIGNAL) != sizeof result) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (::send(client, rest, sizeof rest, MSG_NOSIGNAL) != sizeof rest) ++cut_short;
        }
    }

public:
    std::atomic<int> cut_short{0};

private:

    int fd_;
    std::thread serving_;
};

// The JACK client library is reached only for a server that answers; a stopped one, or anything else
// that takes connections at its name and says nothing, is given up within the bound, saying why.
TEST(JackMetadata, OnlyAServerThatAnswersWithinTheBoundIsUsed)
{
    const test_support::temp_dir shm;
    const std::string socket = shm.path() + "/jack_default_" + std::to_string(::getuid()) + "_0";
    std::string why = "unset";
    {
        const answering_socket server(socket);
        ASSERT_TRUE(server.ok());
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(platform::own_jack_server_answers(shm.path(), "default", &why));
        EXPECT_EQ(why, "");
        EXPECT_EQ(server.cut_short.load(), 0) << "the connection was closed before the server finished its answer";
    }
    fs::remove(socket);
    const int mute = bind_socket(socket, true);
    ASSERT_GE(mute, 0);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::own_jack_server_answers(shm.path(), "default", &why));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 10 * platform::kJackServerAnswerWithin);
    EXPECT_NE(why.find(socket + " takes connections but does not answer"), std::string::npos) << why;
    ::close(mute);
}

// What the JACK client library may be given: the server it would reach is the user's own and answers,
// and the database folder is absent or the user's own, writable by no one else.
TEST(JackMetadata, OnlyTheUsersOwnServerAndPrivateFolderAreUsable)
{
    const uid_t uid = ::getuid();
    const std::string socket_name = "jack_default_" + std::to_string(uid) + "_0";
    const std::string folder_name = "jack_db-" + std::to_string(uid);
    struct Case {
        const char* what;
        std::function<bool(const std::string& shm, std::vector<int>& held)> plant;
        bool server, database;
    };
    const auto socket_of = [&](bool listens, uid_t owner) {
        return [=](const std::string& shm, std::vector<int>& held) {
            const std::string path = shm + "/" + socket_name;
            held.push_back(bind_socket(path, listens));
            return (!listens || held.back() >= 0) && ::chown(path.c_str(), owner, owner) == 0 &&
                   ::chmod(path.c_str(), 0777) == 0;
        };
    };
    const auto folder_of = [&](mode_t mode, uid_t owner) {
        return [=](const std::string& shm, std::vector<int>&) {
            const std::string path = shm + "/" + folder_name;
            return ::mkdir(path.c_str(), mode) == 0 && ::chmod(path.c_str(), mode) == 0 &&
                   ::chown(path.c_str(), owner, owner) == 0;
        };
    };
    const bool as_root = test_users::can_be_another_user();
    std::vector<Case> cases = {
        {"nothing", [](const std::string&, std::vector<int>&) { return true; }, false, true},
        {"the user's socket that listens and never answers", socket_of(true, uid), false, true},
        {"a killed server's socket", socket_of(false, uid), false, true},
        {"the user's folder as the server makes it", folder_of(0750, uid), false, true},
        {"the user's folder open to all", folder_of(0777, uid), false, false},
        {"a link to the user's folder",
         [&](const std::string& shm, std::vector<int>&) {
             return ::mkdir((shm + "/real").c_str(), 0700) == 0 && ::symlink("real", (shm + "/" + folder_name).c_str()) == 0;
         },
         false, false},
    };
    if (as_root) {
        cases.push_back({"another user's mute socket", socket_of(true, test_users::kOtherUser), false, true});
        cases.push_back({"another user's private folder", folder_of(0700, test_users::kOtherUser), false, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test_support::temp_dir shm;
        std::vector<int> held;
        ASSERT_TRUE(c.plant(shm.path(), held));
        EXPECT_EQ(platform::own_jack_server_answers(shm.path(), "default"), c.server);
        EXPECT_FALSE(platform::own_jack_server_answers(shm.path(), "another")) << "a server of another name";
        EXPECT_EQ(platform::jack_database_is_private(shm.path()), c.database);
        for (const int fd : held) ::close(fd);
    }
}
