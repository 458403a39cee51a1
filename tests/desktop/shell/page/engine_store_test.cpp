// What the page engine writes stays in the desktop's data folder: a page that keeps cookies and local
// data leaves nothing in the home's data folder, where the engine's defaults would put its profile, nor
// in the home's cache or configuration folders.

#include "page_fixture.h"

#include <filesystem>

namespace page_test {
namespace {

namespace fs = std::filesystem;

// A home of the test's own, in place before the engine starts (it reads where its defaults go then).
struct private_home : pages {
    test_support::temp_dir home;
    test_support::scoped_env home_variable{"HOME", home.path().c_str()};
    test_support::scoped_env data_home{"XDG_DATA_HOME", (home.path() + "/.local/share").c_str()};
    test_support::scoped_env cache_home{"XDG_CACHE_HOME", (home.path() + "/.cache").c_str()};
    test_support::scoped_env config_home{"XDG_CONFIG_HOME", (home.path() + "/.config").c_str()};

    void SetUp() override
    {
        if (ChromeManager::Started()) GTEST_SKIP() << "the engine already runs with the home it started with";
        pages::SetUp();
    }
};

// Files and folders, at any depth.
std::vector<std::string> entries_under(const fs::path& root)
{
    std::vector<std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        entries.push_back(it->path().string());
    return entries;
}

TEST_F(private_home, a_page_that_keeps_data_writes_nothing_outside_the_data_folder)
{
    PageView* view = open(site->base() + "?actiontype=MainWeb");
    EXPECT_EQ(js(view, "document.cookie = 'kept=1; max-age=3600'; localStorage.setItem('kept', '1'); 'stored'"),
              QVariant("stored"));
    ChromeManager::Stop();  // the profile writes what it still holds as it ends

    EXPECT_FALSE(entries_under(fs::path(engine_data.path()) / "Cookie").empty()) << "the store is in the data folder";
    const fs::path own_home = home.path();
    EXPECT_EQ(entries_under(own_home / ".local/share"), std::vector<std::string>{});
    // Other programs of the session may keep caches there; the desktop's would bear its name.
    const std::string program = QCoreApplication::applicationName().toStdString();
    for (const char* folder : {".cache", ".config"}) EXPECT_FALSE(fs::exists(own_home / folder / program)) << folder;
}

}  // namespace
}  // namespace page_test
