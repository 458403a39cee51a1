#include "platform/jack_metadata.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A database is left as a killed start leaves it: its folder with region files in it.
void make_database(const fs::path& folder)
{
    fs::create_directories(folder);
    std::ofstream(folder / "__db.001") << "region";
}

TEST(JackMetadata, RemovedUnlessAServerOfTheUserRuns)
{
    const std::string uid = std::to_string(::getuid());
    const std::string other_uid = std::to_string(::getuid() + 1);
    struct Case {
        const char* what;
        std::vector<std::string> server_files;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"no server", {}, false},
        {"the default server", {"jack_default_" + uid + "_0"}, true},
        {"a named server", {"jack_studio_" + uid + "_1"}, true},
        {"another user's server", {"jack_default_" + other_uid + "_0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test_support::temp_dir shm;
        const fs::path database = fs::path(shm.path()) / ("jack_db-" + uid);
        const fs::path others = fs::path(shm.path()) / ("jack_db-" + other_uid);
        make_database(database);
        make_database(others);
        for (const std::string& name : c.server_files) std::ofstream(fs::path(shm.path()) / name);

        { const platform::jack_metadata_lock start(shm.path()); }

        EXPECT_EQ(fs::exists(database / "__db.001"), c.kept);
        EXPECT_TRUE(fs::exists(others / "__db.001")) << "another user's database is theirs";
    }
}

TEST(JackMetadata, OneStartAtATime)
{
    const test_support::temp_dir shm;
    const std::string lock_file = shm.path() + "/jack_db-" + std::to_string(::getuid()) + ".lock";
    const auto taken = [&] {
        const int fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
        const bool busy = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0) ::close(fd);
        return busy;
    };
    {
        const platform::jack_metadata_lock start(shm.path());
        EXPECT_TRUE(taken());
    }
    EXPECT_FALSE(taken());
}

TEST(JackMetadata, NothingToRemoveIsNoError)
{
    const test_support::temp_dir shm;
    { const platform::jack_metadata_lock start(shm.path() + "/missing"); }
    { const platform::jack_metadata_lock start(shm.path()); }
    EXPECT_FALSE(fs::exists(shm.path() + "/jack_db-" + std::to_string(::getuid())));
}

}  // namespace
