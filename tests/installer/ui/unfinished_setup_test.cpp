// The Installer's start-up finishing what a dead setup left: what it cannot finish is shown to the
// person, in the installer's language, before the wizard; what it finished, the wizard is told.

#include "installer/model/process_fixture.h"
#include "ui_support.h"

#include "installer/model/InstallTexts.h"
#include "installer/ui/CIInstallerApp.h"
#include "installer/ui/SmallDialogs.h"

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
        CIInstallerApp installer(SystemFolders::Below(dir / "root"), dir / "setup.lock");
        installer.Model().publicKey = key.publicKey;
        installer.LoadModel(MakeSetup(dir, key, Payload("1.V1.0.0"), "setup"));
        WriteAll(dir / (kJournal + ".pending"), "a journal the disk damaged");

        BoxAnswers answers({{QMessageBox::Ok, ""}});
        EXPECT_FALSE(installer.FinishUnfinishedSetup(nullptr)) << "not finished: the welcome page does not say it was";
        ASSERT_EQ(answers.texts.size(), 1u);
        const QString heading = QString::fromStdString(InstallerText("UnfinishedSetupProblems"));
        EXPECT_TRUE(answers.texts[0].startsWith(heading + "\n\n")) << answers.texts[0].toStdString();
        EXPECT_GT(answers.texts[0].size(), heading.size() + 2) << "and what it met";
        SaveShot(answers.shots[0], std::string(tag) + "_unfinished_setup_problems");
    }
}

// A dead install rolled back at start-up is told to the wizard, which says so on its welcome page;
// without a dead run there is nothing to tell.
TEST(UnfinishedSetup, ADeadRunFinishedIsTold)
{
    App();
    LoadTexts();
    TempDir dir;
    TestKey key;
    const std::string setup = MakeSetup(dir, key, Payload("1.V1.0.0"), "setup");
    CIInstallerApp installer(SystemFolders::Below(dir / "root"), dir / "setup.lock");
    installer.Model().publicKey = key.publicKey;
    installer.LoadModel(setup);
    EXPECT_FALSE(installer.FinishUnfinishedSetup(nullptr));

    const auto run = StartInstaller(setup, dir, key, true);
    for (std::string change; (change = run->Next()).find(dir / "root/opt/Orvantel/bin") == std::string::npos; run->Go())
        ASSERT_FALSE(change.empty()) << "it ended before it installed";
    run->Kill();
    ASSERT_TRUE(fs::exists(dir / (kJournal + ".pending")));
    EXPECT_TRUE(installer.FinishUnfinishedSetup(nullptr));
    EXPECT_FALSE(fs::exists(dir / (kJournal + ".pending")));
}

}  // namespace
