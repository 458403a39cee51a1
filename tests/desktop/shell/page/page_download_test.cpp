// Downloads of the pages: where the file goes, the names it never takes, and what the agent is told.

#include "page_fixture.h"

#include "desktop/browsers_dialogs/chromeBrowser/PageDownloads.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>

namespace page_test {
namespace {

TEST(PageDownloads, ThePagesNameIsANameOnly)
{
    // The name is what follows the last slash of either kind, with the outer blanks trimmed:
    // "..\\..\\evil.exe" gives "evil.exe". Where no usable name is left, as with "dir/", "." or
    // "..", "download" stands in. A leading dot survives, so "../../.bashrc" gives ".bashrc".
    const std::vector<std::pair<QString, QString>> cases = {
        {"orders.csv", "orders.csv"},          {"../../.bashrc", ".bashrc"},  {"..\\..\\evil.exe", "evil.exe"},
        {"/etc/passwd", "passwd"},              {"dir/", "download"},          {"..", "download"},
        {".", "download"},                      {"", "download"},              {" a b.txt ", "a b.txt"},
    };
    for (const auto& [suggested, safe] : cases)
        EXPECT_EQ(PageDownloads::SafeFileName(suggested).toStdString(), safe.toStdString()) << suggested.toStdString();
}

TEST(PageDownloads, AnExistingFileIsNeverProposed)
{
    test_support::temp_dir dir;
    const QString folder = QString::fromStdString(dir.path());
    // The folder is still empty here, so the name comes back unchanged.
    EXPECT_EQ(PageDownloads::FreePath(folder, "a.csv"), folder + "/a.csv");
    for (const char* name : {"a.csv", "a (1).csv", "plain"}) test_support::write_file(dir.path() + "/" + name, "x");
    // The number goes before the extension and counts up past every taken one: "a.csv" and "a
    // (1).csv" exist, so 2 is the first free. A name without an extension gets it at the end.
    EXPECT_EQ(PageDownloads::FreePath(folder, "a.csv"), folder + "/a (2).csv");
    EXPECT_EQ(PageDownloads::FreePath(folder, "plain"), folder + "/plain (1)");
}

struct downloads : pages {
    std::vector<std::string> told;  // what the main window showed, from whom
    QString folder;
    void SetUp() override
    {
        // The base goes first: the lines below need its main window and the engine's data folder.
        pages::SetUp();
        folder = QDir(QString::fromStdString(engine_data.path())).filePath(PageDownloads::kFolder);
        // A leftover orders.csv would turn the first proposal into "orders (1).csv" and break the
        // exact paths the tests expect.
        QDir(folder).removeRecursively();  // the engine's data folder outlives each test
        QObject::connect(frame(), &CMainFrame::chatMessage, [this](const std::string& sender, const std::string& text, int) {
            told.push_back(sender + "|" + text);
        });
    }
    void TearDown() override
    {
        // The chooser is set through the class, not the fixture, and a test's lambda may hold
        // references to its locals; it must not stay set after them.
        PageDownloads::SetChooser(nullptr);
        pages::TearDown();
    }
    // Downloads the site's file from a page; true when the main window was told the end.
    bool download(PageView* view, const std::string& end)
    {
        // Only a message newer than this count ends the wait; otherwise a second download in the
        // same test would be satisfied by the end of the first.
        const size_t before = told.size();
        js(view, QString("location.href = '%1'; 1").arg(platform_sim::business_site::kDownloadPath));
        return shell_test::run_until([&] { return told.size() > before && told.back().find(end) != std::string::npos; }, 10s);
    }
};

TEST_F(downloads, a_file_goes_where_the_agent_chose_and_never_over_another)
{
    PageView* view = open(site->base());
    std::vector<QString> proposed;
    // Accepts each proposal as it stands, so the second download shows the numbering: orders.csv
    // is on disk by then.
    PageDownloads::SetChooser([&](const QString& path) {
        proposed.push_back(path);
        return path;
    });
    const std::string body = platform_sim::business_site::download_answer().body;
    ASSERT_TRUE(download(view, "Download finished: "));
    ASSERT_TRUE(download(view, "Download finished: "));
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_EQ(proposed[0], folder + "/orders.csv");
    EXPECT_EQ(proposed[1], folder + "/orders (1).csv");
    for (const QString& path : proposed) EXPECT_EQ(test_support::read_file(path.toStdString()), body) << path.toStdString();
    // Told as the page engine's texts: progress in whole percents, then the end with the path.
    EXPECT_EQ(told.back(), "Chorme Text|Download finished: " + proposed[1].toStdString());
    for (const std::string& t : told) {
        const bool progress = t.rfind("Chorme Text|Downloading " + proposed[0].toStdString() + ": ", 0) == 0 ||
                              t.rfind("Chorme Text|Downloading " + proposed[1].toStdString() + ": ", 0) == 0;
        EXPECT_TRUE(progress || t.find("Download finished") != std::string::npos) << t;
    }
    // The page stays where it was.
    EXPECT_EQ(view->Url(), site->base());
}

TEST_F(downloads, a_declined_download_leaves_nothing)
{
    PageView* view = open(site->base());
    // An empty path is the agent's refusal. The message still names the path that was proposed.
    PageDownloads::SetChooser([](const QString&) { return QString(); });
    ASSERT_TRUE(download(view, "Download cancelled: "));
    EXPECT_EQ(told.back(), "Chorme Text|Download cancelled: " + (folder + "/orders.csv").toStdString());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// A server that promises more than it sends: the connection ends in the middle of the file.
TEST_F(downloads, a_download_cut_off_by_the_server_is_told_as_failed)
{
    QTcpServer server;
    // No port is given, so the system picks a free one; the address of the download below asks the
    // server for it.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] {
            peer->readAll();
            // The header promises 100000 bytes and 13 follow, so the close comes before the body
            // is complete.
            peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n"
                        "order 1;done\n");
            peer->flush();
            // Closes only after the pending bytes are written, so the client does get the start of
            // the file.
            peer->disconnectFromHost();
        });
    });
    PageView* view = open(site->base());
    PageDownloads::SetChooser([](const QString& path) { return path; });
    const size_t before = told.size();
    js(view, QString("location.href = 'http://127.0.0.1:%1/cut.csv'; 1").arg(server.serverPort()));
    ASSERT_TRUE(shell_test::run_until(
        [&] { return told.size() > before && told.back().find("Download failed: ") != std::string::npos; }, 10s));
    // Compared up to the opening bracket only; the reason inside it is left open.
    EXPECT_EQ(told.back().rfind("Chorme Text|Download failed: " + (folder + "/cut.csv").toStdString() + " (", 0), 0u)
        << told.back();
}

}  // namespace
}  // namespace page_test
