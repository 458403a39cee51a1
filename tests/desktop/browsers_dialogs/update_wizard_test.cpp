// The update wizard offscreen: its pages and progress texts in both languages (with screenshots under
// the build folder), its questions, the watchdog and the retry, and whole downloads from the simulated
// platform's update server, signed, tampered with or signed by a stranger.

#include "desktop/browsers_dialogs/update/CUpdateDownPage.h"
#include "desktop/browsers_dialogs/update/CUpdatePropertySheet.h"
#include "desktop/browsers_dialogs/update/CUpdateTipPage.h"
#include "desktop/browsers_dialogs/update/update_apply.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/IniFile.h"
#include "desktop/foundation/ResourceLoader.h"
#include "desktop/foundation/SkinResources.h"
#include "platform/test_support.h"
#include "tools/platform_sim/update_server.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTextEdit>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

using test_support::read_file;
using test_support::temp_dir;

namespace {

// Drives the update wizard through a real QApplication, with no user and no network beyond
// loopback. A fixture points the download page at a simulated update server, builds the two-page
// wizard, and turns its questions, messages and finish code into plain fields that the tests read.
// Control runs from serve(), which supplies the key, to build(), then next(), after which
// run_until() pumps events until a field changes. Settings have to be complete before build(),
// because the download page is constructed from them there. A result of -1 means the wizard has
// not finished yet.
QApplication& app()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static. The application itself is never deleted, which keeps it usable by each later test in
    // the process.
    static int argc = 1;
    static char name[] = "desktop_browsers_dialogs_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Events have to be processed here because signals and timers of the wizard arrive on this thread.
// Only the 10 ms sleeps are counted, so the real wait can be longer than ms. The condition runs
// repeatedly and once more after the loop, so it should have no side effects.
bool run_until(const std::function<bool()>& done, int ms = 10000)
{
    for (int waited = 0; waited < ms && !done(); waited += 10) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(10000);
    }
    return done();
}

// Grabbing renders the widget into an image without needing a screen. The result of the save is
// not checked, so a picture that cannot be written does not fail a test.
void shot(QWidget& w, const std::string& name)
{
    const QString dir = QString(ORVANTEL_SCREENSHOTS_DIR) + "/update_wizard";
    QDir().mkpath(dir);
    w.grab().toImage().save(dir + "/" + QString::fromStdString(name) + ".png");
}

// A loopback address of its own for the update port (8080), which other test programs may hold on
// some addresses.
std::string free_update_address()
{
    static unsigned used = 0;
    // The process id and the call counter spread parallel programs and successive tests over
    // different starting points.
    const unsigned seed = static_cast<unsigned>(::getpid()) * 17u + used++ * 131u;
    for (unsigned attempt = 0; attempt < 50; ++attempt) {
        const unsigned n = (seed + attempt * 7919u) % 60000u;
        const std::string address = "127." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250) + ".41";
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(platform_sim::update_server::kPort);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        // Binding is the whole probe: nothing listens, and the socket is closed at once so that
        // the server can bind the same address afterwards. A failed socket call makes the bind
        // fail too and moves on to the next address.
        const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (free) return address;
    }
    throw std::runtime_error("no loopback address free for the update port");
}

// A shell script that stands for the updater program. It joins its arguments with spaces and
// writes them as one line, so a test can compare the command line exactly, and an empty or absent
// file shows that it did not write one. The path sits in single quotes and must not contain one
// itself.
std::string fake_updater(const std::string& args_file)
{
    return "#!/bin/sh\necho \"$*\" > '" + args_file + "'\n";
}

// One question as the wizard asked it, kept so that its wording, caption and icon can be checked
// after the answer was given.
struct question {
    QString text, caption;
    QMessageBox::Icon icon;
};

struct UpdateDownload : ::testing::Test {
    // The language package the test runs in.
    virtual const char* language() const { return ResourceLoader::kEnglishPackage; }

    void SetUp() override
    {
        // The application has to exist before any widget, and the language package before any text
        // is looked up. A failed load ends the set-up, and the test body is then skipped.
        app();
        const std::string resources = ORVANTEL_DESKTOP_RESOURCES_DIR;
        ASSERT_EQ(ResourceLoader::GetInstance().Load(resources + "/" + language()), 0);
        SetDesktopTextSource([](const std::string& section, const std::string& key) {
            return ResourceLoader::GetInstance().GetString(section, key);
        });
        LoadSkinResources(resources + "/resource.xml", resources);
        settings.host = address;
        settings.programFolder = program.path() + "/";
        // Long enough not to fire in an ordinary test; the test of the watchdog shortens it before
        // it builds the wizard.
        settings.watchdog = std::chrono::milliseconds(10000);
    }
    void TearDown() override
    {
        // The wizard goes first, while the settings, folders and recording fields that its
        // callbacks use still exist. The loop then reaps the children that have already exited and
        // stops without blocking when none is ready.
        sheet.reset();
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {}  // the fake updaters
    }

    // The short name serves both as a suffix of the screenshots and to choose between expected
    // texts. Converting one side to a string compares the characters and not the pointers.
    std::string lang() const { return language() == std::string(ResourceLoader::kEnglishPackage) ? "en" : "zh"; }
    static QString text(const char* section, const char* key)
    {
        return QString::fromStdString(ResourceLoader::GetInstance().GetString(section, key));
    }

    // The wizard as the login window builds it, shown (not modal) with questions and messages caught.
    void build(int must, const std::string& package = "Tambra_Update.cab")
    {
        tip = new CUpdateTipPage;
        down = new CUpdateDownPage(settings);
        tip->SetNotes("Faster logins.\nFixed: the dial pad forgot the last number.");
        down->packageName = package;
        // This value should come back as regreset in the Update.ini that is written for the
        // updater.
        down->resetRegistry = 1;
        sheet = std::make_unique<CUpdatePropertySheet>(tip, down);
        sheet->mustUpdate = tip->mustUpdate = down->mustUpdate = must;
        const auto asker = [this](const QString& t, const QString& c, QMessageBox::Icon i) {
            questions.push_back({t, c, i});
            // With no answer queued the reply is No. The sheet's own questions read the first
            // answer without removing it, so one queued Yes stays valid for them.
            return answers.empty() ? false : answers.front()();
        };
        sheet->SetAsker(asker);
        down->SetAsker([this, asker](const QString& t, const QString& c, QMessageBox::Icon i) {
            const bool yes = asker(t, c, i);
            // The download page uses its answers up one by one. The removal waits until the call
            // has returned, because the function being run lives inside this vector.
            if (!answers.empty()) answers.erase(answers.begin());
            return yes;
        });
        down->SetTeller([this](const QString& t) { told.push_back(t); });
        // The finish code is recorded only through this signal, so result stays at -1 for as long
        // as the wizard refuses to close.
        QObject::connect(sheet.get(), &QDialog::finished, [this](int r) { result = r; });
        sheet->show();
        QApplication::processEvents();
    }
    QString label(const char* id) const { return sheet->findChild<QLabel*>(id)->text(); }
    QAbstractButton* button(QWizard::WizardButton b) const { return sheet->button(b); }

    std::unique_ptr<platform_sim::update_server> serve(std::vector<platform_sim::update_file> files)
    {
        platform_sim::update_offer offer;
        offer.files = std::move(files);
        auto server = std::make_unique<platform_sim::update_server>(address, platform_sim::update_server::kPort, offer);
        // The page verifies packages with the key it finds in the settings, so serve() has to run
        // before build(). The caller must keep the returned server alive while the wizard
        // downloads.
        settings.publicKey = server->public_key();
        return server;
    }

    // The order of these members matters: the environment variable is set from the cache folder's
    // path and restored before that folder goes, and args needs the scratch folder to exist.
    temp_dir cache, program, scratch;
    test_support::scoped_env xdg{"XDG_CACHE_HOME", cache.path().c_str()};
    std::string address = free_update_address();
    std::string args = scratch.path() + "/updater_args.txt";
    CUpdateDownPage::settings settings;
    CUpdateTipPage* tip = nullptr;
    CUpdateDownPage* down = nullptr;
    std::unique_ptr<CUpdatePropertySheet> sheet;
    std::vector<question> questions;
    std::vector<std::function<bool()>> answers;  // for the download page's questions, in turn
    std::vector<QString> told;
    int result = -1;
};

// The pages in each language.
struct UpdateWizard : UpdateDownload, ::testing::WithParamInterface<const char*> {
    // SetUp() calls this virtual method, so the test parameter decides which package is loaded
    // before the pages are built.
    const char* language() const override { return GetParam(); }
};

}  // namespace

TEST_P(UpdateWizard, TipPageOffersTheUpdateWithTheNotes)
{
    // The flag changes the heading, the question and its icon together: 0 expects TIP_INFO1 with
    // the information icon, 1 expects TIP_INFO2 with the warning icon.
    for (const int must : {0, 1}) {
        build(must);
        EXPECT_EQ(sheet->windowTitle(), text("CLoginDlg", "UPDATETIP"));
        EXPECT_EQ(label("470"), text("CUpdateTipPage", must ? "STRING_MUST_VERSION_TIPS" : "STRING_NEW_VERSION_TIPS"));
        EXPECT_EQ(label("1010"), text("CUpdateTipPage", "STRING_UPDATE_TIPS"));
        EXPECT_EQ(sheet->findChild<QTextEdit*>("469")->toPlainText().toStdString(),
                  "Faster logins.\nFixed: the dial pad forgot the last number.");
        EXPECT_EQ(button(QWizard::NextButton)->text(), text("CUpdateTipPage", "STRING_YES"));
        EXPECT_EQ(button(QWizard::CancelButton)->text(), text("CUpdateTipPage", "STRING_NO"));
        EXPECT_FALSE(button(QWizard::BackButton)->isVisible());
        shot(*sheet, "tip_" + std::string(must ? "required_" : "optional_") + lang());

        // No: the question, then nothing; the title bar cannot close it either.
        sheet->reject();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].text, text("AfxMessageBox", must ? "TIP_INFO2" : "TIP_INFO1"));
        EXPECT_EQ(questions[0].caption, text("AfxMessageBox", "TIP"));
        EXPECT_EQ(questions[0].icon, must ? QMessageBox::Warning : QMessageBox::Information);
        // The event is sent straight to the sheet, as the window system would do for the title
        // bar. The sheet has to ignore it, so the window stays visible and no finish code arrives.
        QCloseEvent close;
        QApplication::sendEvent(sheet.get(), &close);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(result, -1);
        questions.clear();
    }
    // Yes: cancelled.
    answers.push_back([] { return true; });
    // This is the wizard left over from the last round, the required update: even that one can be
    // declined once the question is answered with Yes.
    sheet->reject();
    EXPECT_EQ(result, QDialog::Rejected);
    // A long text is cut to the page's buffer in whole characters.
    tip->SetNotes(std::string(1020, 'x') + "版本");
    EXPECT_EQ(sheet->findChild<QTextEdit*>("469")->toPlainText(), QString(1020, 'x') + QString::fromUtf8("版"));
}

TEST_P(UpdateWizard, DownloadPageShowsTheProgressAsItComes)
{
    settings.host.clear();  // no server: the attempt fails at once, and waits while the page is held
    build(1);
    // The hold comes before next() opens the download page. Otherwise the failure of the attempt
    // could put its question in the way of the progress values fed by hand below.
    down->Hold();
    sheet->next();
    ASSERT_EQ(sheet->currentId(), CUpdatePropertySheet::kDownPage);
    EXPECT_EQ(label("1009"), text("CUpdateDownPage", "STATIC_RENEW_CONTENT"));
    EXPECT_EQ(button(QWizard::FinishButton)->text(), text("PUBLIC", "ID_WIZFINISH"));
    EXPECT_EQ(button(QWizard::CancelButton)->text(), text("PUBLIC", "IDCANCEL"));
    EXPECT_FALSE(button(QWizard::FinishButton)->isEnabled());
    EXPECT_FALSE(button(QWizard::BackButton)->isVisible());
    auto* bar = sheet->findChild<QProgressBar*>("464");
    const std::string colon = text("PUBLIC", "COLON").toStdString();
    const std::string loaded = text("CUpdateDownPage", "STRING_LOADDOWNING").toStdString() + colon;
    const std::string progress = text("CUpdateDownPage", "STATIC_SPEED").toStdString() + colon;

    struct progress_case {
        const char* what;
        // Pairs of code and value, sent in this order. As the rows show, 16 carries the full size,
        // 32 the bytes already there from before and 48 the bytes received since.
        std::vector<std::pair<uint32_t, int64_t>> codes;
        std::string received, percent;
        int bar;
    };
    // Sizes are shown in whole KB and the bar counts to 10000. Resuming at 1024 with 2048 received
    // makes 3072 of 4096, which is 3 KB, 75% and 7500. A third of 3000 bytes shows 0 KB / 2 KB,
    // because the division drops the rest. An unknown size must give 0% and not divide by zero.
    const std::vector<progress_case> cases = {
        {"half", {{16, 4096}, {32, 0}, {48, 2048}}, " " + loaded + "2 KB / 4 KB", " " + progress + "50%", 5000},
        {"no size known", {{16, 0}, {32, 0}, {48, 100}}, " " + loaded + "0 KB / 0 KB", " " + progress + "0%", 0},
        {"resumed at 1 kb", {{16, 4096}, {32, 1024}, {48, 2048}}, " " + loaded + "3 KB / 4 KB", " " + progress + "75%", 7500},
        {"a third", {{16, 3000}, {32, 0}, {48, 1000}}, " " + loaded + "0 KB / 2 KB", " " + progress + "33%", 3333},
        {"all of it", {{16, 4096}, {32, 0}, {48, 4096}}, " " + loaded + "4 KB / 4 KB", " " + progress + "100%", 10000},
    };
    for (const progress_case& c : cases) {
        // The same page serves every row, so each row sends all three codes; a resume offset left
        // from the row before would shift the sum.
        for (const auto& [code, value] : c.codes) down->OnProgress(code, value);
        EXPECT_EQ(label("471").toStdString(), c.received) << c.what;
        EXPECT_EQ(label("472").toStdString(), c.percent) << c.what;
        EXPECT_EQ(bar->value(), c.bar) << c.what;
    }
    down->OnProgress(64, 12);
    // Every word in the page's language.
    EXPECT_EQ(label("473"), QString::fromUtf8(lang() == "en" ? " Speed: 12 KB/s" : " 速度：12 KB/秒"));
    EXPECT_EQ(label("472"), QString::fromUtf8(lang() == "en" ? " Progress: 100%" : " 进度：100%"));
    down->OnProgress(16, 4096);
    down->OnProgress(48, 2048);
    shot(*sheet, "download_progress_" + lang());
    down->OnProgress(48, 4096);  // the last bytes, then the end
    down->OnProgress(80, 0);
    EXPECT_EQ(label("471"), text("CUpdateDownPage", "STRING_READY_UPGRADE"));
    // After code 80 the installation is due, and the user can no longer cancel it.
    EXPECT_FALSE(button(QWizard::CancelButton)->isEnabled());
    shot(*sheet, "download_complete_" + lang());

    // Released, the failed attempt asks whether to try again; No ends the wizard with 4097.
    down->Release();
    // No answer is queued, so the question about a retry gets No and exactly one question is
    // asked.
    ASSERT_TRUE(run_until([&] { return result != -1; }));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, text("CUpdateDownPage", "STRING_RENEW_ERROR"));
    EXPECT_EQ(questions[0].caption, text("CUpdateDownPage", "STRING_ERROR_INFO"));
    EXPECT_EQ(result, CUpdatePropertySheet::kDownloadDeclined);
}

// A whole update from the simulated platform's update server: downloaded, verified, unpacked, and the
// updater started with the desktop's id and both folders.
TEST_F(UpdateDownload, ASignedPackageIsHandedToTheUpdater)
{
    const auto server = serve({{"Update", 1, fake_updater(args)}, {"Tambra_Client", 1, "new desktop"}});
    build(0);
    sheet->next();
    ASSERT_TRUE(run_until([&] { return result != -1; }));
    EXPECT_EQ(result, CUpdatePropertySheet::kUpdateStarted);
    EXPECT_TRUE(told.empty()) << told.front().toStdString();
    // The updater is a process of its own and may still be starting when the wizard finishes, so
    // the test waits until its file has content.
    ASSERT_TRUE(run_until([&] { return !read_file(args).empty(); }));
    const std::string work = std::filesystem::path(down->downloadPath).parent_path().string();
    EXPECT_EQ(work.rfind(cache.path() + "/Orvantel/update-", 0), 0u) << work;
    const std::string folder = update_apply::UpdateFolder(work);
    // The process id is that of this test, since the wizard runs inside it. The folders follow,
    // first the unpacked package and then the program folder with its closing slash.
    EXPECT_EQ(read_file(args), "Update " + std::to_string(::getpid()) + " " + folder + " " + program.path() + "/\n");
    EXPECT_EQ(read_file(folder + "/Tambra_Client"), "new desktop");
    CIniFile ini(folder + "/Update.ini");
    ASSERT_TRUE(ini.ReadFile());
    EXPECT_EQ(ini.GetValueI("Update", "regreset"), 1);
    const std::vector<std::string> asked = server->requests();
    ASSERT_FALSE(asked.empty());
    // The signature is the last thing requested.
    EXPECT_EQ(asked.back(), "GET /Tambra_Update_Host/updateFiles/Tambra_Update.cab.sig");
}

TEST_F(UpdateDownload, ATamperedOrStrangersPackageIsRefused)
{
    const platform_sim::signing_key stranger;
    struct refused_case {
        const char* what;
        std::function<void(platform_sim::update_server&)> spoil;
    };
    const std::vector<refused_case> cases = {
        {"changed on the way", [](platform_sim::update_server& s) { s.set_served_package(s.package() + "x"); }},
        {"signed by another key", [&](platform_sim::update_server&) { settings.publicKey = stranger.public_base64(); }},
        {"no key in the settings", [&](platform_sim::update_server&) { settings.publicKey.clear(); }},
    };
    for (const refused_case& c : cases) {
        const auto server = serve({{"Update", 1, fake_updater(args)}});
        // The spoiling comes after serve(), which would overwrite a changed key, and before
        // build(), which hands the key to the page.
        c.spoil(*server);
        // All cases share one fixture, so what the previous case recorded has to be cleared before
        // the next wizard starts.
        result = -1;
        told.clear();
        build(0);
        sheet->next();
        EXPECT_EQ(button(QWizard::CancelButton)->text(), text("PUBLIC", "IDCANCEL")) << c.what;  // not the tip's "No"
        ASSERT_TRUE(run_until([&] { return !told.empty(); })) << c.what;
        EXPECT_EQ(told[0], text("CUpdateDownPage", "STRING_UPGRADE_FAIL")) << c.what;
        EXPECT_EQ(label("471"), told[0]) << c.what;  // the page no longer says it is installing
        EXPECT_TRUE(button(QWizard::FinishButton)->isEnabled()) << c.what;
        // A refusal is told, not asked, and leaves the page open until the user presses Finish.
        // That ends with Accepted, which is a different code from kUpdateStarted.
        EXPECT_EQ(result, -1) << c.what << ": a refused update ended the wizard";
        EXPECT_FALSE(std::filesystem::exists(program.path() + "/Update")) << c.what;
        if (std::string(c.what) == "changed on the way") shot(*sheet, "download_refused_" + lang());
        button(QWizard::FinishButton)->click();
        EXPECT_EQ(result, QDialog::Accepted) << c.what;
        // The wizard is destroyed before the server of this round goes out of scope.
        sheet.reset();
    }
    EXPECT_TRUE(read_file(args).empty()) << "an updater ran";
}

TEST_F(UpdateDownload, TheWatchdogGivesUpOnASilentServerAndARetryDownloadsToTheEnd)
{
    const auto server = serve({{"Update", 1, fake_updater(args)}});
    server->hold();
    settings.watchdog = std::chrono::milliseconds(300);
    // Asked to retry, the server has come back.
    answers.push_back([&] {
        server->release();
        return true;
    });
    build(0);
    sheet->next();
    ASSERT_TRUE(run_until([&] { return result != -1; }));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, text("CUpdateDownPage", "STRING_RENEW_ERROR"));
    EXPECT_EQ(questions[0].icon, QMessageBox::Critical);
    EXPECT_EQ(result, CUpdatePropertySheet::kUpdateStarted) << (told.empty() ? "" : told[0].toStdString());
    EXPECT_TRUE(run_until([&] { return !read_file(args).empty(); }));
}

TEST_F(UpdateDownload, CancelWhileDownloadingAsksAndStopsTheWorker)
{
    const auto server = serve({{"Update", 1, fake_updater(args)}});
    server->hold();
    build(0);
    sheet->next();
    // Waiting for a request makes sure the worker is inside a download that the held server does
    // not answer.
    ASSERT_TRUE(run_until([&] { return !server->requests().empty(); }));
    // No: the download goes on.
    sheet->reject();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, text("AfxMessageBox", "TIP_INFO1"));
    EXPECT_EQ(questions[0].icon, QMessageBox::Information);
    EXPECT_EQ(result, -1);
    // Yes: the worker is told to stop and joined before the wizard ends.
    answers.push_back([] { return true; });
    const auto asked = std::chrono::steady_clock::now();
    sheet->reject();
    EXPECT_EQ(result, QDialog::Rejected);
    // The limit of 5 seconds lies below the 10 second watchdog of the fixture, so passing shows
    // that the cancel ended the worker and not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    server->release();
    EXPECT_TRUE(read_file(args).empty());
}

// Only the page tests run once per language. The download tests use the plain fixture and so run
// in English.
INSTANTIATE_TEST_SUITE_P(BothLanguages, UpdateWizard,
                         ::testing::Values(ResourceLoader::kEnglishPackage, ResourceLoader::kChinesePackage));
