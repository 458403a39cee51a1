// The launchers an install of the project's own payload writes, as the menu and the desktop show
// them: each carries the product's icon, a file of the install that the uninstall takes away with them.

#include "installer/model/install_fixture.h"

#include <set>

using namespace installer_test;

namespace {

// The value of a launcher's key; empty when it has none.
std::string Value(const std::string& launcher, const std::string& key)
{
    const std::string text = "\n" + ReadAll(launcher);
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    const size_t start = at + key.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
}

TEST(ProjectLaunchers, ShowTheProductsIconThatGoesWithTheUninstall)
{
    LoadTexts();
    TempDir dir;
    iInstallStruct::Model model(SystemFolders::Below(dir / "root"));
    RecordingNotify notify(model);
    ASSERT_TRUE(InstallProjectPayload(model, notify)) << (notify.errors.empty() ? "" : notify.errors.front());

    // The program's and the uninstaller's menu entries, and the desktop shortcut.
    std::vector<std::string> launchers;
    for (const char* folder : {"root/applications/Orvantel", "root/Desktop"})
        for (const auto& entry : fs::directory_iterator(dir / folder))
            if (entry.path().extension() == ".desktop") launchers.push_back(entry.path().string());
    ASSERT_EQ(launchers.size(), 3u);
    std::set<std::string> icons;
    for (const std::string& launcher : launchers) {
        SCOPED_TRACE(launcher);
        const std::string icon = Value(launcher, "Icon");
        ASSERT_FALSE(icon.empty());
        EXPECT_EQ(icon.front(), '/');
        EXPECT_EQ(ReadAll(icon).substr(0, 4), "\x89PNG");
        icons.insert(icon);
    }
    EXPECT_EQ(icons.size(), 1u) << "one product, one icon";

    InstallJournal journal;
    std::string error;
    ASSERT_TRUE(journal.Load(model.product.macros.JournalPath(), error)) << error;
    RegistryStore machine = model.product.macros.Machine();
    EXPECT_TRUE(journal.UndoAll({&machine}).empty());
    for (const std::string& file : launchers) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(*icons.begin()));
}

}  // namespace
