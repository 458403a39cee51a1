// The help tip and the local recordings folder.

#include "agent_windows_fixture.h"

#include "desktop/browsers_dialogs/dialogs/CHelpTipDlg.h"
#include "desktop/browsers_dialogs/dialogs/CLocalRecordDlg.h"
#include "desktop/controls/CShadeButtonST.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/Globals.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrl>

using namespace agent_windows_test;
using test_support::read_file;
using test_support::write_file;

namespace {

// Takes the file addresses the dialogs ask the desktop to open.
class url_catcher : public QObject {
    Q_OBJECT
public:
    // Qt keeps one handler for each URL scheme in the whole process and finds the slot by its
    // name, so open must stay a slot and keep its spelling.
    url_catcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    // Without this Qt would go on sending file addresses to a destroyed object.
    ~url_catcher() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

class LocalRecordings : public windows_fixture {
protected:
    void SetUp() override
    {
        windows_fixture::SetUp();
        g_ConfigFile.path = (data() / "TAMBRA_Client.ini").string();
        fs::create_directories(recordings);
        // The file starts without a RecPath, and its [Service] entry is there so that a test can
        // tell whether saving keeps entries the dialog does not own.
        write_file(config(), "[RecSettings]\nRecOption=1\n[Service]\nWrittenByTheService=yes\n");
        CEnvironment::GetInstance().Load(config());
    }
    // Only the path is formed here, from the base class's dir_; SetUp creates the folder.
    fs::path recordings = fs::path(dir_.path()) / "my recordings";
};

}  // namespace

TEST(HelpTip, ShowsItsTextsAndClosesOnEnterOnly)
{
    // This is a plain TEST without the fixture, and a widget cannot be built before the
    // QApplication exists.
    app();
    for (const language& l : kLanguages) {
        use_language(l.package);
        CHelpTipDlg tip(GetDesktopString(CHelpTipDlg::kSection, "GUIDE_DEVICE"),
                        GetDesktopString(CHelpTipDlg::kSection, "GUIDE_DEVICE_INFO"));
        tip.show();
        expect_complete(tip, std::string("help tip ") + l.suffix);
        screenshot(tip, std::string("help_tip_") + l.suffix);
        // A plain QDialog would be rejected and hidden by Escape, so the tip has to hold this key
        // back itself.
        QTest::keyClick(&tip, Qt::Key_Escape);
        EXPECT_TRUE(tip.isVisible());
        QTest::keyClick(&tip, Qt::Key_Return);
        EXPECT_FALSE(tip.isVisible());
        EXPECT_EQ(tip.result(), QDialog::Accepted);
    }
    // An unknown key and an unknown section both give a visible marker rather than an empty text.
    CHelpTipDlg missing(GetDesktopString(CHelpTipDlg::kSection, "NO_SUCH_KEY"), GetDesktopString("NoSection", "X"));
    EXPECT_EQ(missing.Heading()->text(), "STRING_NOT_FOUND");
    EXPECT_EQ(missing.Body()->text(), "STRING_NOT_FOUND");
    missing.show();
    QTest::mouseClick(missing.CloseButton(), Qt::LeftButton);
    EXPECT_EQ(missing.result(), QDialog::Rejected);
}

TEST_F(LocalRecordings, AnOlderFolderIsShownOnceAndMovedToConfigIni)
{
    // Written before the dialog is built, because the constructor is what picks up the older
    // setting.
    g_ConfigFile.WriteString("LocalRecordSettings", "Path", recordings.string());
    {
        CLocalRecordDlg dlg(config());
        EXPECT_EQ(dlg.Folder(), recordings.string());
        EXPECT_NE(dlg.Content()->toPlainText().toStdString().find(recordings.string()), std::string::npos);
        // An empty result means the key is still there with no value; a removed key would give the
        // fallback "unset".
        EXPECT_EQ(g_ConfigFile.GetString("LocalRecordSettings", "Path", "unset"), "");  // emptied at once
        dlg.OnSave();
    }
    const std::string file = read_file(config());
    EXPECT_NE(file.find("RecPath=" + recordings.string()), std::string::npos) << file;
    EXPECT_NE(file.find("WrittenByTheService=yes"), std::string::npos);
}

TEST_F(LocalRecordings, AStoredFolderThatIsGoneShowsTheDataFolder)
{
    // The folder is never created, so the stored path is well formed but leads nowhere.
    CEnvironment::GetInstance().RecPath = (fs::path(dir_.path()) / "gone").string();
    CLocalRecordDlg dlg(config());
    EXPECT_EQ(dlg.Folder(), data().string());
}

TEST_F(LocalRecordings, AChosenFolderIsStoredWithoutItsTrailingSlashAndOpenedByAddress)
{
    CLocalRecordDlg dlg(config());
    std::string title;
    // Replaces the modal folder dialog, which would block the test. The lambda holds title by
    // reference, so title has to outlive its use in dlg.
    dlg.SetFolderChooser([&](QWidget*, const std::string& t, const std::string&) {
        title = t;
        return recordings.string() + "/";
    });
    dlg.OnChangeFolder();
    EXPECT_EQ(title, "Choose the folder for call recordings");
    EXPECT_EQ(dlg.Folder(), recordings.string());
    // Has to exist before OnOpenFolder, or the address would go to the real desktop.
    url_catcher catcher;
    dlg.OnOpenFolder();
    ASSERT_EQ(catcher.opened.size(), 1u);
    // The subfolder RecordFiles is opened, not the chosen folder itself. toLocalFile undoes any
    // escaping of the space in "my recordings".
    EXPECT_EQ(catcher.opened[0].toLocalFile().toStdString(), recordings.string() + "/RecordFiles");
    // The root stays a folder; nothing chosen changes nothing.
    dlg.SetFolderChooser([](QWidget*, const std::string&, const std::string&) { return std::string("/"); });
    // Here the trailing slash is the whole path; cutting it would leave an empty folder.
    dlg.OnChangeFolder();
    EXPECT_EQ(dlg.Folder(), "/");
    dlg.SetFolderChooser([](QWidget*, const std::string&, const std::string&) { return std::string(); });
    dlg.OnChangeFolder();
    EXPECT_EQ(dlg.Folder(), "/");
}

TEST_F(LocalRecordings, CompleteInBothLanguages)
{
    for (const language& l : kLanguages) {
        use_language(l.package);
        CLocalRecordDlg dlg(config());
        dlg.show();
        expect_complete(dlg, std::string("local recordings ") + l.suffix);
        screenshot(dlg, std::string("local_recordings_") + l.suffix);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_TRUE(dlg.isVisible());
        QTest::keyClick(&dlg, Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible());
    }
    // An absolute path begins with a slash, so this search would find any absolute folder that had
    // been written.
    EXPECT_EQ(read_file(config()).find("RecPath=/"), std::string::npos);  // Enter stored nothing
}

#include "small_dialogs_test.moc"
