// The setup wizard offscreen, in both languages: its pages, the licence gate, the folder rule, the
// install with its error questions, cancel and rollback, and screenshots of every window.

#include "installer/model/install_fixture.h"
#include "ui_support.h"

#include "installer/model/SetupLock.h"
#include "installer/ui/CIInstallerApp.h"
#include "installer/ui/CInstProcessPropertyPage.h"
#include "installer/ui/CInstPropertySheet.h"
#include "installer/ui/CMainFrame.h"
#include "installer/ui/SmallDialogs.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace installer_test;

namespace {

// The package file name goes to LoadTexts and to ChooseLanguagePackage's expectations; the tag
// starts the screenshot names, so the runs of the two languages don't overwrite each other's
// pictures.
struct Language {
    const char* package;
    const char* tag;
};
// The order counts: one test takes entry 0 as English and entry 1 as Chinese to pair each with its
// expected text.
constexpr Language kLanguages[] = {{"installer_en.zip", "en"}, {"installer_cn.zip", "cn"}};

// Each test gets a fresh temporary folder and signing key. Tests that loop over the languages
// declare their own TempDir inside the loop, which hides this one, so the second language never
// finds files left by the first.
class WizardTest : public ::testing::Test {
protected:
    // Qt allows no widget before the application object exists, so this runs ahead of every test
    // body.
    void SetUp() override { App(); }

    // A model from a signed payload whose script carries a licence and a readme shown at the end.
    std::unique_ptr<iInstallStruct::Model> LoadModel(const TempDir& dir, const std::string& extraFile = "",
                                                     const std::string& product = "Orvantel")
    {
        // Entry 0 of the payload is the install script; the licence and readme are spliced in just
        // before its file list. The marker must be in the script, for insert() throws when find()
        // returns npos.
        std::vector<ZipEntry> payload = Payload("1.V1.0.0", extraFile, product);
        std::string script = payload[0].data;
        script.insert(script.find("<FileGroup>"),
                      "<License>Licence of the Orvantel agent client.\nUse it well.</License>"
                      "<ReadmeText ShowPosition=\"End\">What the client does.</ReadmeText>");
        payload[0].data = script;
        // Order matters here: the archive is complete before it is signed, and the model gets the
        // matching public key before Load reads the archive, because this payload is signed with
        // the test's key and not with the build's.
        MakeZip(dir / "setup/data.idt", payload);
        key.Sign(dir / "setup/data.idt");
        auto model = std::make_unique<iInstallStruct::Model>(SystemFolders::Below(dir / "root"));
        model->publicKey = key.publicKey;
        model->Load(dir / "setup");
        return model;
    }

    TempDir dir;  // for the tests with one language
    TestKey key;
};

// Walks welcome, licence and target folder and stops on the program folder page, so the caller's
// following next() starts the install. The sheet must already be shown, since a QWizard has no
// current page before that. Tests set up their box answers between this call and that next().
void GoToFolderPage(CInstPropertySheet& sheet, const std::string& target)
{
    sheet.next();
    sheet.findChild<QRadioButton*>("1004")->click();
    sheet.next();
    sheet.findChild<QLineEdit*>("1006")->setText(QString::fromStdString(target));
    sheet.next();
}

TEST_F(WizardTest, WalksThePagesAndInstallsInBothLanguages)
{
    for (const Language& language : kLanguages) {
        TempDir dir;
        LoadTexts(language.package);
        auto model = LoadModel(dir);
        CInstPropertySheet sheet(*model, nullptr);
        sheet.show();
        const std::string tag = language.tag;
        Shot(sheet, tag + "_1_welcome");
        EXPECT_TRUE(sheet.button(QWizard::NextButton)->isEnabled());

        sheet.next();
        EXPECT_EQ(sheet.currentId(), CInstPropertySheet::kLicence);
        // The gate is tested in three states: nothing chosen, refused (1005) and accepted (1004).
        // A rule that only asked whether some choice was made would pass the first check and fail
        // the second.
        EXPECT_FALSE(sheet.button(QWizard::NextButton)->isEnabled());
        sheet.findChild<QRadioButton*>("1005")->click();
        EXPECT_FALSE(sheet.button(QWizard::NextButton)->isEnabled());
        sheet.findChild<QRadioButton*>("1004")->click();
        EXPECT_TRUE(sheet.button(QWizard::NextButton)->isEnabled());
        Shot(sheet, tag + "_2_licence");

        sheet.next();
        // Nothing was typed yet, so this is the proposed default: the product's name below the opt
        // folder of the test's root.
        EXPECT_EQ(sheet.findChild<QLineEdit*>("1006")->text().toStdString(), dir / "root/opt/Orvantel");
        Shot(sheet, tag + "_3_target_folder");
        sheet.next();
        EXPECT_EQ(sheet.currentId(), CInstPropertySheet::kFolder);
        Shot(sheet, tag + "_4_program_folder");

        sheet.next();
        EXPECT_EQ(sheet.currentId(), CInstPropertySheet::kProgress);
        Shot(sheet, tag + "_5_progress");
        // No next() leads away from the progress page; the wizard moves to the finish page by
        // itself when the install ends. The wait is an ASSERT because the checks after it read the
        // finished state.
        ASSERT_TRUE(WaitFor([&] { return sheet.currentId() == CInstPropertySheet::kFinish; }));
        Shot(sheet, tag + "_6_finish");
        EXPECT_EQ(sheet.page(CInstPropertySheet::kFinish)->findChild<QLabel*>("1012")->text(), InstallerQText("FinishInstallSucc"));
        EXPECT_TRUE(sheet.page(CInstPropertySheet::kFinish)->findChild<QPushButton*>("1002")->isVisible());  // the readme, shown at the end
        EXPECT_FALSE(sheet.button(QWizard::CancelButton)->isVisible());
        EXPECT_FALSE(sheet.button(QWizard::BackButton)->isVisible());  // Finish only
        EXPECT_EQ(sheet.ProgressPage()->PercentText(), "100%");
        // One file from the payload and one menu entry show that both the copying and the program
        // folder step reached the disk.
        EXPECT_TRUE(fs::exists(dir / "root/opt/Orvantel/a.txt"));
        EXPECT_TRUE(fs::exists(dir / "root/applications/Orvantel/Client.desktop"));
    }
}

// The project's own payload through the wizard: the progress page describes the item it copies in the
// wizard's language.
TEST_F(WizardTest, TheProgressPageDescribesTheProjectsItemsInItsLanguage)
{
    // The expected texts are literals for the item copied last, one in each language.
    for (const auto& [language, last] : {std::pair{kLanguages[0], "The agent service"}, std::pair{kLanguages[1], "座席服务"}}) {
        SCOPED_TRACE(language.tag);
        TempDir dir;
        LoadTexts(language.package);
        iInstallStruct::Model model(SystemFolders::Below(dir / "root"));  // the build's pinned key
        ASSERT_TRUE(model.Load(ORVANTEL_INSTALLER_SETUP_DIR));
        CInstPropertySheet sheet(model, nullptr);
        sheet.show();
        GoToFolderPage(sheet, dir / "root/opt/Orvantel");
        sheet.next();
        // Looked up once and read during the whole install; the page belongs to the sheet, so the
        // pointer holds until the sheet goes.
        const QLabel* description = sheet.page(CInstPropertySheet::kProgress)->findChild<QLabel*>("1013");
        // The label starts with the general ProgressInstallDes text, so its first change means
        // that an item is being described and the screenshot shows one.
        ASSERT_TRUE(WaitFor([&] { return description->text() != InstallerQText("ProgressInstallDes"); }, 60000));
        Shot(sheet, std::string(language.tag) + "_5_progress_project_payload");
        ASSERT_TRUE(WaitFor([&] { return sheet.currentId() == CInstPropertySheet::kFinish; }, 120000));
        // The last item's description stays on the label after the wizard has moved on, which is
        // why it can still be compared here.
        EXPECT_EQ(description->text().toStdString(), last);
    }
}

TEST_F(WizardTest, AFailedCopyAsksAndCancelRollsBack)
{
    for (const Language& language : kLanguages) {
        TempDir dir;
        LoadTexts(language.package);
        // The extra script entry names a file whose copy fails, and this brings up the error box
        // the test needs.
        auto model = LoadModel(dir, "<File Name=\"missing.txt\"/>");
        // Taken after LoadModel, which writes the setup folder into the same tree; an earlier
        // snapshot would differ from the final one even after a perfect rollback.
        const auto before = Tree(dir.path());
        CInstPropertySheet sheet(*model, nullptr);
        sheet.show();
        GoToFolderPage(sheet, dir / "root/opt/Orvantel");
        // The copy error asks; meanwhile Cancel is confirmed, then the failed file is ignored: the
        // install stops at its next check and everything goes back.
        BoxAnswers answers({{QMessageBox::Yes, InstallerQText("ExitMsgBoxAlert")}, {QMessageBox::Ignore, "missing.txt"}});
        // The error box holds up the test's own code inside next() or the wait, so the cancel has
        // to come from a timer running in the event loop. The exit question opens on top of the
        // error box and is answered first, hence its first place in the list of answers.
        QTimer cancel;
        bool cancelled = false;
        QObject::connect(&cancel, &QTimer::timeout, &sheet, [&] {
            // Ticks before the error box appears do nothing. Later ticks may still find it on
            // screen, and the flag keeps them from calling reject() again and raising a second
            // exit question for which there is no answer.
            if (cancelled || !BoxShown("missing.txt")) return;
            cancelled = true;
            sheet.reject();
        });
        cancel.start(10);
        sheet.next();
        ASSERT_TRUE(WaitFor([&] { return sheet.currentId() == CInstPropertySheet::kFinish; }));
        // An ASSERT, because the lines below index both entries; index 1 is the copy error.
        ASSERT_EQ(answers.texts.size(), 2u);
        EXPECT_EQ(answers.texts[0], InstallerQText("ExitMsgBoxAlert"));
        EXPECT_NE(answers.texts[1].toStdString().find("missing.txt"), std::string::npos);
        QImage shot = answers.shots[1];
        shot.save(QString(SCREENSHOT_DIR) + "/" + language.tag + "_copy_error.png");
        Shot(sheet, std::string(language.tag) + "_6_finish_failed");
        EXPECT_EQ(sheet.page(CInstPropertySheet::kFinish)->findChild<QLabel*>("1012")->text(), InstallerQText("FinishInstallFail"));
        // The comparison covers the whole tree, so a leftover folder would fail it as well as a
        // leftover file.
        EXPECT_EQ(Tree(dir.path()), before);
    }
}

// An install whose journal cannot be saved is undone: the page says so, and the finish page too.
TEST_F(WizardTest, AJournalThatCannotBeSavedIsAFailedInstall)
{
    for (const Language& language : kLanguages) {
        TempDir dir;
        LoadTexts(language.package);
        auto model = LoadModel(dir);
        // A file cannot be saved over a folder, so the journal step must fail. The folder is made
        // before the snapshot, and so the rollback has to leave it in place too.
        fs::create_directories(dir / "root/state/Orvantel/Orvantel/uninst.al");  // a folder where the journal goes
        const auto before = Tree(dir.path());
        CInstPropertySheet sheet(*model, nullptr);
        sheet.show();
        GoToFolderPage(sheet, dir / "root/opt/Orvantel");
        BoxAnswers answers({{QMessageBox::Ok, "uninst.al"}});
        sheet.next();
        ASSERT_TRUE(WaitFor([&] { return sheet.currentId() == CInstPropertySheet::kFinish; }));
        ASSERT_EQ(answers.texts.size(), 1u);
        // The text has a %s placeholder that is filled in at run time. Only the part before the
        // first one is compared: from "Step %s failed" it would be "Step ".
        EXPECT_TRUE(answers.texts[0].startsWith(InstallerQText("FinishStepError").section("%s", 0, 0)))
            << answers.texts[0].toStdString();
        answers.shots[0].save(QString(SCREENSHOT_DIR) + "/" + language.tag + "_journal_error.png");
        EXPECT_EQ(sheet.page(CInstPropertySheet::kFinish)->findChild<QLabel*>("1012")->text(),
                  InstallerQText("FinishInstallFail"));
        EXPECT_EQ(Tree(dir.path()), before);
    }
}

TEST_F(WizardTest, CancelAsksAndTheCloseBoxDoesNothing)
{
    LoadTexts();
    auto model = LoadModel(dir);
    CInstPropertySheet sheet(*model, nullptr);
    sheet.show();
    {
        // Escape must raise the exit question. Answering No keeps the wizard open.
        BoxAnswers no({{QMessageBox::No, ""}});
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_TRUE(no.Done());
    }
    EXPECT_TRUE(sheet.isVisible());
    // No box answers are in force at this point: closing the window must neither end the wizard
    // nor ask anything.
    sheet.close();
    EXPECT_TRUE(sheet.isVisible());
    BoxAnswers yes({{QMessageBox::Yes, ""}});
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    // The root folder was never created, so loading the model, showing the wizard and cancelling
    // it write nothing there.
    EXPECT_FALSE(fs::exists(dir / "root"));
}

TEST_F(WizardTest, TheTargetFolderRule)
{
    // The root is refused although it is an absolute path; the next case is refused for being
    // relative. A path with two levels that don't exist yet is accepted.
    EXPECT_FALSE(CInstDirPropertyPage::FolderUsable("/"));
    EXPECT_FALSE(CInstDirPropertyPage::FolderUsable("relative/path"));
    EXPECT_TRUE(CInstDirPropertyPage::FolderUsable(dir.path()));
    EXPECT_TRUE(CInstDirPropertyPage::FolderUsable(dir / "new/nested"));
    EXPECT_FALSE(fs::exists(dir / "new"));  // the check leaves nothing behind
}

TEST_F(WizardTest, PercentFollowsTheStepsAndWraps)
{
    std::vector<std::string> shown;
    // Entry i holds step i + 1 of 40, rounded down: step 1 is 2.5 and shows 2%, step 39 is 97.5
    // and shows 97%. Step 40 must show 100%, not 0% as a bare remainder would give, and step 41
    // starts again like step 1.
    for (int step = 1; step <= 41; ++step)
        shown.push_back(CInstProcessPropertyPage::PercentText(step, 40).toStdString());
    EXPECT_EQ(shown[0], "2%");
    EXPECT_EQ(shown[1], "5%");
    EXPECT_EQ(shown[38], "97%");
    EXPECT_EQ(shown[39], "100%");
    EXPECT_EQ(shown[40], "2%");
}

TEST_F(WizardTest, FrameWaitingAndReadmeWindows)
{
    // The frame overhangs the screen by 25 at the left and right and by 50 at the top and bottom:
    // 1920 + 2 * 25 = 1970 and 1080 + 2 * 50 = 1180.
    EXPECT_EQ(CMainFrame::FrameGeometry(QSize(1920, 1080)), QRect(-25, -50, 1970, 1180));
    for (const Language& language : kLanguages) {
        LoadTexts(language.package);
        CMainFrame frame;
        frame.View()->LoadBackground();
        EXPECT_TRUE(frame.View()->HasBackground());
        frame.resize(800, 450);
        const QImage picture = Shot(frame, std::string(language.tag) + "_frame");
        EXPECT_NE(picture.pixel(10, 10), picture.pixel(700, 420));  // the picture, not a flat fill

        CDlgWaitting waiting;
        waiting.show();
        Shot(waiting, std::string(language.tag) + "_waiting");
        EXPECT_EQ(waiting.Text(), InstallerQText("WaitDlgContent"));
        // The work it waits for goes on whatever is pressed: the box stays until the work ends.
        QTest::keyClick(&waiting, Qt::Key_Escape);
        waiting.close();
        EXPECT_TRUE(waiting.isVisible());

        CReadmeDlg readme;
        readme.SetReadme("Line one\nLine two");
        readme.show();
        Shot(readme, std::string(language.tag) + "_readme");
        // Typing, Backspace and Delete must all leave the text as it was. Down then moves the
        // cursor from block 0 to block 1, the second line, so the box is read-only but can still
        // be walked with the keyboard.
        QTest::keyClicks(readme.Edit(), "typed");
        QTest::keyClick(readme.Edit(), Qt::Key_Backspace);
        QTest::keyClick(readme.Edit(), Qt::Key_Delete);
        QTest::keyClick(readme.Edit(), Qt::Key_Down);
        EXPECT_EQ(readme.Edit()->toPlainText(), "Line one\nLine two");
        EXPECT_EQ(readme.Edit()->textCursor().blockNumber(), 1);  // the arrow keys still move
    }
    // LoadBackground is not called for this frame, so its centre pixel must show the plain grey
    // fill.
    CMainFrame bare;
    bare.resize(200, 100);
    EXPECT_EQ(Shot(bare, "frame_without_picture").pixelColor(100, 50), QColor(Qt::darkGray));
}

TEST_F(WizardTest, StartUpChoosesItsPackageAndCleansTheDesktopsSettings)
{
    // The desktop's rule: a name that names China or Simplified Chinese is Chinese; every other name,
    // and none, English.
    const std::pair<const char*, const char*> locales[] = {
        {"Chinese (Simplified)_China.936", "installer_cn.zip"}, {"chinese_china", "installer_cn.zip"},
        {"zh_CN.UTF-8", "installer_cn.zip"}, {"", "installer_en.zip"}, {"en_US.UTF-8", "installer_en.zip"},
        {"C", "installer_en.zip"}, {"C.UTF-8", "installer_en.zip"}};
    // The lower-case name shows that case doesn't matter, and the bare "C" names show that a first
    // letter shared with "Chinese" is not enough.
    for (const auto& [locale, package] : locales) EXPECT_STREQ(CIInstallerApp::ChooseLanguagePackage(locale), package) << locale;

    // Without its package the setup says so in the language it chose, and ends.
    for (const auto& [locale, text] : {std::pair{"en_US.UTF-8", "The setup's language package was not found."},
                                        std::pair{"zh_CN.UTF-8", "未找到资源包"}}) {
        BoxAnswers answers({{QMessageBox::Ok, ""}});
        CIInstallerApp app(SystemFolders::Below(dir / "root"), {dir / "setup.lock"});
        // The folder "empty" is never created, so no package can be found in it. The expected
        // texts are literals because they cannot come from a package either.
        EXPECT_FALSE(app.InitInstance(dir / "empty", locale));
        EXPECT_EQ(answers.texts, std::vector<QString>{QString::fromUtf8(text)}) << locale;
    }
    LoadTexts("installer_en.zip");

    RegistryStore user(dir / "user.ini");
    const std::string base = "Software\\Orvantel\\Kalvora";
    for (const char* key : {"CCN123x\\CCN123y", "TAMBRA123-user", "Other"}) user.CreateKey(base + "\\" + key);
    // Works on the keys below Kalvora, not on Kalvora itself. CCN123x goes together with its
    // child, which carries a known prefix too; "Other" has none and stays.
    DeleteKeysWithPrefix(user, "Software\\Orvantel", "Kalvora");
    EXPECT_TRUE(user.KeyExists(base));
    EXPECT_FALSE(user.KeyExists(base + "\\CCN123x"));
    EXPECT_FALSE(user.KeyExists(base + "\\TAMBRA123-user"));
    EXPECT_TRUE(user.KeyExists(base + "\\Other"));

    RegistryStore blocked(dir / "blocked.ini");
    blocked.CreateKey(base + "\\TAMBRA123z\\Plain");
    // The non-zero result reports that something could not be deleted.
    EXPECT_NE(DeleteKeysWithPrefix(blocked, "Software\\Orvantel", "Kalvora"), 0);
    EXPECT_TRUE(blocked.KeyExists(base + "\\TAMBRA123z\\Plain"));  // a prefixed key holding an unprefixed one stays
}
// The welcome page names the script's product, and says what the start-up did with dead setups, a line
// for each product, only when it did something.
TEST_F(WizardTest, TheWelcomePageNamesTheProductAndSaysWhatTheStartUpDid)
{
    for (const Language& language : kLanguages) {
        TempDir dir;
        LoadTexts(language.package);
        // A product other than the fixture's usual one, so a name fixed in the welcome text would
        // be noticed.
        auto model = LoadModel(dir, "", "Second");
        DeadRun undone;
        undone.product = "Second";
        DeadRun others;
        others.product = "Orvantel";
        others.outcome = DeadRun::kLeftAlone;
        others.owner = "root";
        const std::vector<std::string> lines = {DeadRunText(undone), DeadRunText(others)};
        for (const bool told : {false, true}) {
            SCOPED_TRACE(std::string(language.tag) + (told ? " after dead runs" : ""));
            CInstPropertySheet sheet(*model, nullptr);
            // Set before show(), which is when a QWizard initialises its first page.
            if (told) sheet.State().deadRuns = lines;
            sheet.show();
            const QWizardPage* page = sheet.page(CInstPropertySheet::kWelcome);
            const auto* line = page->findChild<QLabel*>("deadRuns");
            // The label exists in both cases and is merely hidden when there is nothing to tell.
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->isVisible(), told);
            if (told) {
                EXPECT_EQ(line->text(), QString::fromStdString(lines[0] + "\n" + lines[1]));
            }
            bool named = false;
            // The dead-run label is left out of the search, since its lines are about "Second" too
            // and could make the check pass without the welcome text.
            for (const QLabel* label : page->findChildren<QLabel*>())
                named = named || (label != line && label->text().contains("Second"));
            EXPECT_TRUE(named) << "the welcome text names the script's product";
            if (told) Shot(sheet, std::string(language.tag) + "_1_welcome_after_dead_runs");
        }
    }
}

// While another setup program holds a lock of the folders the setup writes (of the state folder, of the
// registry's) the setup says so, in its language, and changes nothing; once they are free it starts as
// usual.
TEST_F(WizardTest, StartUpRunsAloneAmongSetupPrograms)
{
    for (const Language& language : kLanguages) {
        TempDir dir;
        const SystemFolders folders = SystemFolders::Below(dir / "root");
        const std::vector<std::string> locks = SetupLock::PathsFor(folders);
        ASSERT_EQ(locks.size(), 2u);
        ASSERT_NE(locks[0], locks[1]);
        // The std::string makes this a comparison of contents; two plain char pointers would
        // compare addresses.
        const std::string locale = language.tag == std::string("cn") ? "zh_CN.UTF-8" : "en_US.UTF-8";
        RegistryStore user(dir / "root/registry/HKEY_CURRENT_USER.ini");
        const std::string stale = "Software\\Orvantel\\Kalvora\\TAMBRA123-user";
        // A key that start-up cleaning removes. As long as it is there, the cleaning has not run.
        user.CreateKey(stale);
        for (const std::string& lock : locks) {
            SCOPED_TRACE(lock);
            // Only one of the two locks is held in each round, so a start-up that checked just the
            // other one would get through. It is released at the end of the round.
            const SetupLock other(lock);
            ASSERT_TRUE(other.Held()) << other.Failure();
            BoxAnswers answers({{QMessageBox::Ok, ""}});
            CIInstallerApp app(folders, locks);
            EXPECT_FALSE(app.InitInstance(ORVANTEL_INSTALLER_PACKAGES_DIR, locale));
            ASSERT_EQ(answers.texts.size(), 1u);
            EXPECT_EQ(answers.texts[0], InstallerQText("AlreadyRunning"));
            SaveShot(answers.shots[0], std::string(language.tag) + "_already_running");
            // A new store reads the file as it is on disk instead of asking the object that
            // created the key.
            EXPECT_TRUE(RegistryStore(dir / "root/registry/HKEY_CURRENT_USER.ini").KeyExists(stale));
        }
        // Free: the settings are cleaned and the script read (there is none here: its error box).
        BoxAnswers answers({{QMessageBox::Ok, ""}});
        CIInstallerApp app(folders, locks);
        // False again, but for another reason: with both locks free the start-up gets as far as
        // the script. The stale key is gone afterwards, so the cleaning is not undone when the
        // script cannot be opened.
        EXPECT_FALSE(app.InitInstance(ORVANTEL_INSTALLER_PACKAGES_DIR, locale));
        EXPECT_EQ(answers.texts, std::vector<QString>{InstallerQText("OpenInstallerXMLError")});
        EXPECT_FALSE(RegistryStore(dir / "root/registry/HKEY_CURRENT_USER.ini").KeyExists(stale));
    }
}

}  // namespace
