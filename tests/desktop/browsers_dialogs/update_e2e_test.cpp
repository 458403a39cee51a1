// A whole update in a temporary program folder: a stand-in desktop (the desktop's wizard in a program
// of its own) downloads the update that the simulated platform's update server offers, checks it,
// unpacks it and starts the real updater, which waits for it to end, puts the new files in and starts
// the new desktop; when the update cannot be put in, the old desktop is started again.

#include "desktop/browsers_dialogs/CCheckUpdate.h"
#include "desktop/browsers_dialogs/update/update_names.h"
#include "desktop/foundation/CDownloadFile.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/test_support.h"
#include "tools/platform_sim/update_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

namespace {

bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 600 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return done();
}

// A loopback address whose update port (8080) nobody holds.
std::string free_address()
{
    for (unsigned n = static_cast<unsigned>(::getpid()) * 29u % 60000u, tries = 0; tries < 50; ++tries, n = (n + 7919u) % 60000u) {
        const std::string address = "127." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250) + ".42";
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(platform_sim::update_server::kPort);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (free) return address;
    }
    return {};
}

struct WholeUpdate : ::testing::Test {
    void SetUp() override
    {
        ASSERT_FALSE(address.empty());
        std::filesystem::copy_file(UPDATE_E2E_DESKTOP, desktop);
        write_file(program.path() + "/data.txt", "old data");
    }

    // Starts the stand-in desktop against a server offering the files; true when it ended as the
    // desktop does when the updater runs.
    bool run_desktop(std::vector<platform_sim::update_file> files)
    {
        std::string updater;
        EXPECT_EQ(platform::read_file(UPDATER_PROGRAM, updater), 0);
        files.insert(files.begin(), {"Update", 1, updater});
        platform_sim::update_offer offer;
        offer.files = std::move(files);
        server = std::make_unique<platform_sim::update_server>(address, platform_sim::update_server::kPort, offer);
        write_file(config, "[Update]\nServerHost=" + address + "\nPublicKey=" + server->public_key() + "\n");
        const pid_t pid = platform::spawn(
            desktop, {desktop},
            platform::environment_with({"UPDATE_E2E_MARKER=" + marker, "UPDATE_E2E_CONFIG=" + config,
                                        "XDG_CACHE_HOME=" + cache.path(), "QT_QPA_PLATFORM=offscreen"}));
        EXPECT_GT(pid, 0);
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    temp_dir program, cache, scratch;
    std::string address = free_address();
    std::string desktop = program.path() + "/Tambra_Client";
    std::string marker = scratch.path() + "/starts.txt";
    std::string config = scratch.path() + "/Config.ini";
    std::unique_ptr<platform_sim::update_server> server;
};

}  // namespace

TEST_F(WholeUpdate, TheOldVersionIsReplacedAndTheNewOneStarted)
{
    ASSERT_TRUE(run_desktop({{"Tambra_Client", 1, "#!/bin/sh\necho 'new started' >> '" + marker + "'\n"},
                             {"data.txt", 0, "new data"}}));
    ASSERT_TRUE(eventually([&] { return read_file(marker) == "old started\nnew started\n"; })) << read_file(marker);
    EXPECT_EQ(read_file(program.path() + "/data.txt"), "new data");
    struct stat st {};
    ASSERT_EQ(::stat((program.path() + "/Update").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(program.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Tambra_Client", "Update", "data.txt"}));
}

TEST_F(WholeUpdate, AFailureHalfwayLeavesTheOldVersionWorking)
{
    // The last file's place is taken by a folder: the files before it are in by then.
    ::mkdir((program.path() + "/zz_plugins").c_str(), 0700);
    ASSERT_TRUE(run_desktop({{"Tambra_Client", 1, "#!/bin/sh\necho 'new started' >> '" + marker + "'\n"},
                             {"data.txt", 0, "new data"},
                             {"zz_plugins", 0, "not a folder"}}));
    ASSERT_TRUE(eventually([&] { return read_file(marker) == "old started\nold restarted\n"; })) << read_file(marker);
    EXPECT_EQ(read_file(program.path() + "/data.txt"), "old data");
    EXPECT_EQ(read_file(program.path() + "/Tambra_Client"), read_file(UPDATE_E2E_DESKTOP));
    EXPECT_TRUE(std::filesystem::is_directory(program.path() + "/zz_plugins"));
}

// The simulated platform offers its update to the desktop's check once: after its package and signature
// were fetched, nothing newer is on offer.
TEST(SimulatedUpdateServer, OffersItsPackageToTheCheckUntilFetched)
{
    const std::string address = free_address();
    ASSERT_FALSE(address.empty());
    platform_sim::update_offer offer;
    offer.files = {{"note.txt", 0, "x"}};
    offer.notes = "Notes of the simulated update.";
    platform_sim::update_server server(address, platform_sim::update_server::kPort, offer);
    UpdateCheckResult result;
    ASSERT_EQ(CCheckUpdate::CheckNewVersion(address, "3.0.7.0", &result), UpdateCheckResult::kNewerOptional);
    EXPECT_EQ(result.packageName, offer.package);
    EXPECT_TRUE(update_names::IsPackageName(result.packageName));
    EXPECT_EQ(result.whatsNew, offer.notes);
    EXPECT_EQ(result.resetRegistry, 0);

    const std::string base = "http://" + address + ":8080/Tambra_Update_Host/updateFiles/" + offer.package;
    temp_dir dir;
    tambra::CDownloadFile download;
    ASSERT_EQ(download.Download(base.c_str(), (dir.path() + "/p.cab").c_str()), tambra::CDownloadFile::kDone);
    ASSERT_EQ(download.Download((base + ".sig").c_str(), (dir.path() + "/p.sig").c_str()), tambra::CDownloadFile::kDone);
    EXPECT_EQ(read_file(dir.path() + "/p.cab"), server.package());
    EXPECT_EQ(read_file(dir.path() + "/p.sig"), server.signature());
    UpdateCheckResult later;
    EXPECT_EQ(CCheckUpdate::CheckNewVersion(address, "3.0.7.0", &later), UpdateCheckResult::kNotNewer);
}
