// The Installer's start-up finishing what a dead setup left: what it cannot finish is shown to the
// person, in the installer's language, before the wizard; what it finished, the wizard is told.

#include "installer/model/process_fixture.h"
#include "ui_support.h"

#include "installer/model/InstallTexts.h"
#include "installer/ui/CIInstallerApp.h"
#include "installer/ui/SmallDialogs.h"

#include <functional>

using namespace installer_test;

namespace {

TEST(UnfinishedSetup, WhatCannotBeFinishedIsShown)
{
    App();
    for (const auto& [package, tag] : {std::pair{"installer_en.zip", "en"}, std::pair{"installer_cn.zip", "cn"}}) {
        SCOPED_TRACE(tag);
        LoadTexts(package);
        TempDir dir;
        TestKey key;
        CIInstallerApp installer(SystemFolders::Below(dir / "root"), {dir / "setup.lock"});
        installer.Model().publicKey = key.publicKey;
        installer.LoadModel(MakeSetup(dir, key, Payload("1.V1.0.0"), "setup"));
        WriteAll(dir / (kJournal + ".pending"), "a journal the disk damaged");

        BoxAnswers answers({{QMessageBox::Ok, ""}});
        const std::vector<std::string> lines = installer.FinishUnfinishedSetup(nullptr);
        ASSERT_EQ(answers.texts.size(), 1u);
        const QString heading = QString::fromStdString(InstallerText("UnfinishedSetupProblems"));
        EXPECT_TRUE(answers.texts[0].startsWith(heading + "\n\n")) << answers.texts[0].toStdString();
        EXPECT_GT(answers.texts[0].size(), heading.size() + 2) << "and what it met";
        SaveShot(answers.shots[0], std::string(tag) + "_unfinished_setup_problems");
    }
}

// What the start-up did is told to the wizard, a line for each product that tells what happened and
// where that leaves it: a dead install rolled back, a dead install that stood finished, a dead uninstall
// finished; without a dead run, or with one that changed nothing, there is nothing to tell.
TEST(UnfinishedSetup, WhatTheStartUpDidIsTold)
{
    App();
    LoadTexts();
    TestKey key;
    struct Case {
        const char* what;
        std::function<void(const TempDir&, const std::string&)> leave;
        std::vector<std::string> lines;
    };
    const auto killedAt = [&key](const TempDir& dir, const std::string& setup, const std::string& at) {
        const auto run = StartInstaller(setup, dir, key, true);
        for (std::string change; (change = run->Next()).find(at) == std::string::npos; run->Go())
            ASSERT_FALSE(change.empty()) << "it ended before " << at;
        run->Kill();
    };
    const Case cases[] = {
        {"nothing left", [](const TempDir&, const std::string&) {}, {}},
        {"an empty journal", [](const TempDir& dir, const std::string&) { WriteAll(dir / (kJournal + ".pending"), ""); }, {}},
        {"an install killed", [&](const TempDir& dir, const std::string& setup) { killedAt(dir, setup, dir / "root/opt/Orvantel/bin"); },
         {"The earlier installation of Orvantel did not finish and was undone: Orvantel is not installed."}},
        {"an upgrade killed",
         [&](const TempDir& dir, const std::string& setup) {
             InstallRun first(dir, key, Payload("0.V1.0.0"), "setup-first");
             ASSERT_TRUE(first.Install());
             killedAt(dir, setup, dir / "root/opt/Orvantel/bin");
         },
         {"The earlier installation of Orvantel did not finish and was undone: Orvantel stays installed as it was before."}},
        {"an uninstall killed",
         [&](const TempDir& dir, const std::string&) {
             InstallRun first(dir, key, Payload("1.V1.0.0"), "setup-first");
             ASSERT_TRUE(first.Install());
             const auto run = StartUninstaller(dir, true);
             for (std::string change; (change = run->Next()).find(dir / "root/opt/Orvantel/") == std::string::npos; run->Go())
                 ASSERT_FALSE(change.empty()) << "it ended before it removed a file";
             run->Kill();
         },
         {"The earlier removal of Orvantel was finished: Orvantel is not installed."}},
        {"an install killed once it stood", [&](const TempDir& dir, const std::string& setup) { killedAt(dir, setup, ".done"); },
         {"The earlier installation of Orvantel was finished: Orvantel is installed."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string setup = MakeSetup(dir, key, Payload("1.V1.0.0"), "setup");
        c.leave(dir, setup);
        CIInstallerApp installer(SystemFolders::Below(dir / "root"), {dir / "setup.lock"});
        installer.Model().publicKey = key.publicKey;
        installer.LoadModel(setup);
        EXPECT_EQ(installer.FinishUnfinishedSetup(nullptr), c.lines);
        EXPECT_FALSE(fs::exists(dir / (kJournal + ".pending")));
        EXPECT_FALSE(fs::exists(dir / (kJournal + ".done")));
        EXPECT_FALSE(fs::exists(dir / (kJournal + ".removing")));
    }
}

// Another product's dead run this setup cannot read is left as it is and told once, on the welcome page
// of the first setup that meets it, with no problems box.
TEST(UnfinishedSetup, AnotherProductsRunItCannotReadIsToldOnce)
{
    App();
    LoadTexts();
    TempDir dir;
    TestKey key;
    const std::string pending = dir / "root/state/Orvantel/Second/uninst.al.pending";
    const std::string later = std::string("\x01\x00\xff\xff\x01\x00\x0f\x00", 8) + "ActionFromLater" + "\x00";
    WriteAll(pending, later);
    for (const std::string& folder : {dir / "root/state/Orvantel", dir / "root/state/Orvantel/Second"}) ::chmod(folder.c_str(), 0700);
    CIInstallerApp installer(SystemFolders::Below(dir / "root"), {dir / "setup.lock"});
    installer.Model().publicKey = key.publicKey;
    installer.LoadModel(MakeSetup(dir, key, Payload("1.V1.0.0"), "setup"));
    BoxAnswers none({});
    const std::vector<std::string> lines = installer.FinishUnfinishedSetup(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("The earlier setup of Second did not end", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("Run the setup of Second again"), std::string::npos) << lines[0];
    EXPECT_EQ(installer.FinishUnfinishedSetup(nullptr), std::vector<std::string>{});
    EXPECT_TRUE(none.texts.empty()) << "no problems box";
    EXPECT_EQ(ReadAll(pending), later);
}

}  // namespace
