#pragma once
// The main window with real pages: the page engine, our business site on loopback as the web base,
// and every bridge record and in-process record the pages' calls produce.

#include "../login_fixture.h"

#include "desktop/browsers_dialogs/chromeBrowser/ChromeClient.h"
#include "desktop/browsers_dialogs/chromeBrowser/ChromeManager.h"
#include "desktop/browsers_dialogs/chromeBrowser/PageCommands.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Globals.h"
#include "desktop/shell/frame/CMainFrame.h"
#include "platform/test_support.h"
#include "tools/platform_sim/business_site.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebEngineSettings>

#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace page_test {

using namespace login_test;
using namespace std::chrono_literals;

// The business site on loopback that the simulated platform's logins name.
inline platform_sim::business_site& shared_site()
{
    static platform_sim::business_site site("127.0.0.1", 0);
    return site;
}

// An agent whose login names the shared site as its web base.
inline platform_sim::agent_record agent_with_site()
{
    platform_sim::agent_record agent = sim_test::test_agent();
    agent.login.second_domain_name = shared_site().base();
    return agent;
}

// A bridge record as the main window reads it.
struct record {
    uint32_t command = 0;
    bool text1 = false, text2 = false;
    std::string a, b;  // the texts, or the numbers as decimal text
};

inline record read_record(const std::vector<char>& r)
{
    const auto num = [&r](size_t at) {
        int32_t v = 0;
        std::memcpy(&v, r.data() + at, sizeof v);
        return v;
    };
    record out;
    out.text1 = num(0) == 1;
    out.text2 = num(4) == 1;
    out.a = out.text1 ? std::string(r.data() + 8) : std::to_string(num(8));
    out.b = out.text2 ? std::string(r.data() + 1032) : std::to_string(num(1032));
    out.command = static_cast<uint32_t>(num(2056));
    return out;
}

// The engine runs once per test program, as in the desktop, started as the desktop starts it.
inline void start_engine(const std::string& data)
{
    static test_support::temp_dir runtime;
    ::chmod(runtime.path().c_str(), 0700);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", runtime.path().c_str());
    shell_test::app();
    if (!ChromeManager::Started()) ChromeManager::Start(QString::fromStdString(data));
}

struct pages : ::testing::Test {
    static inline test_support::temp_dir engine_data;
    test_support::temp_dir data;
    std::unique_ptr<CLoginDlg> dlg;
    std::unique_ptr<platform_sim::business_site> site;
    std::vector<record> records;
    std::vector<std::pair<uint32_t, std::vector<std::string>>> copies;
    std::vector<uint32_t> messages;  // what the main window passed on
    std::vector<std::string> boxes;

    void SetUp() override
    {
        start_engine(engine_data.path());
        use_language(ResourceLoader::kEnglishPackage);
        g_LogDir = data.path();
        CEnvironment::GetInstance().SetPasswordVault(std::make_shared<MemoryVault>());
        dlg = std::make_unique<CLoginDlg>(data.path() + "/no_program", std::vector<std::string>{}, data.path());
        site = std::make_unique<platform_sim::business_site>("127.0.0.1", 0);
        frame()->m_strWebBase = site->base();
        PageCommands::SetWebBase(site->base());
        PageCommands::ResetStores();
        PageHost& host = PageCommands::Host();
        const auto to_frame = host.bridge;
        host.bridge = [this, to_frame](const std::vector<char>& r) {
            records.push_back(read_record(r));
            return to_frame(r);
        };
        host.copy_data = [this](uint32_t kind, const std::vector<std::string>& texts) { copies.emplace_back(kind, texts); };
        host.box = [this](const std::string&, const std::string& text) { boxes.push_back(text); };
        QObject::connect(frame(), &CMainFrame::pageMessage,
                         [this](uint32_t m, intptr_t, intptr_t) { messages.push_back(m); });
        frame()->resize(1100, 720);
    }
    void TearDown() override
    {
        dlg.reset();
        g_LogDir.clear();
    }
    CMainFrame* frame() { return dlg->MainFrame(); }
    std::string other_origin() const { return "http://localhost:" + std::to_string(site->port()) + "/"; }

    PageView* open(const std::string& url)
    {
        PageView* view = frame()->OpenUrlInNewView(url, PageView::kOtherPage);
        QSignalSpy loaded(view, &PageView::loadFinished);
        EXPECT_TRUE(loaded.wait(15000)) << url;
        return view;
    }
    // Runs a script in the page's main frame and gives its value.
    static QVariant js(PageView* view, const QString& code)
    {
        auto result = std::make_shared<std::optional<QVariant>>();
        view->page()->runJavaScript(code, [result](const QVariant& v) { *result = v; });
        shell_test::run_until([&] { return result->has_value(); }, 10s);
        return result->value_or(QVariant());
    }
    // Waits for the page's queued calls to reach the window.
    bool wait_records(size_t count) { return shell_test::run_until([&] { return records.size() >= count; }, 10s); }
    static void spin(std::chrono::milliseconds time)
    {
        QTest::qWait(static_cast<int>(time.count()));
    }
    // A main window of its own on the site in each language, photographed as name + "en" / "cn" once
    // show_pages has put its pages up.
    void shoot_in_both_languages(const std::string& name, const std::function<void(CMainFrame&)>& show_pages)
    {
        for (const char* package : {ResourceLoader::kEnglishPackage, ResourceLoader::kChinesePackage}) {
            use_language(package);
            auto login = std::make_unique<CLoginDlg>(data.path() + "/no_program", std::vector<std::string>{}, data.path());
            CMainFrame* f = login->MainFrame();
            f->m_strWebBase = site->base();
            f->resize(1100, 720);
            f->show();
            show_pages(*f);
            spin(300ms);
            screenshot(*f, name + (package == ResourceLoader::kEnglishPackage ? "en" : "cn"));
        }
        use_language(ResourceLoader::kEnglishPackage);
    }
};

// Waits for the tab's next document to finish.
inline void navigate(PageView* view, const std::function<void()>& go)
{
    QSignalSpy loaded(view, &PageView::loadFinished);
    go();
    ASSERT_TRUE(loaded.wait(15000));
}

}  // namespace page_test
