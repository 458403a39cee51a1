// The fixed-size windows in a tiling Wayland session (sway, started by with_sway): each says it cannot
// be resized, so the compositor floats it at its own size instead of stretching it over a tile.

#include "login_fixture.h"

#include "desktop/browsers_dialogs/dialogs/CHelpTipDlg.h"
#include "desktop/browsers_dialogs/dialogs/CLocalRecordDlg.h"
#include "desktop/browsers_dialogs/dialogs/CPrivilegeDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSvrmsgShowDlg.h"
#include "desktop/browsers_dialogs/dialogs/CVolumeEarphoneDlg.h"
#include "desktop/controls/CMyMsgBoxDlg.h"
#include "desktop/shell/CACDAutoLoginDlg.h"
#include "desktop/shell/CLoginSettingsDlg.h"
#include "support/command_output.h"

#include <QTest>

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <optional>

using namespace login_test;

namespace {

struct placed {
    bool floating;
    QSize size;
};

// Where sway put the window of that title: floating or tiled, and the size of its content.
std::optional<placed> placement(const std::string& title)
{
    Json::Value tree;
    std::istringstream text(command_output("swaymsg -r -t get_tree"));
    // Output that doesn't parse gives the same empty result as a window that isn't there yet, so a
    // caller that polls simply asks again.
    if (!Json::parseFromStream(Json::CharReaderBuilder(), text, &tree, nullptr)) return std::nullopt;
    std::optional<placed> found;
    // A std::function, because the lambda has to call itself by name. The flag passed down says
    // whether an ancestor was already floating.
    const std::function<void(const Json::Value&, bool)> walk = [&](const Json::Value& node, bool floating) {
        // In sway's tree only windows carry app_id, so a workspace or container that happens to
        // have the same name is not taken for the window.
        if (node["name"].asString() == title && node.isMember("app_id")) {
            // window_rect covers the content without sway's borders, which makes it comparable
            // with a widget's own size.
            const Json::Value& r = node["window_rect"];
            found = placed{floating, QSize(r["width"].asInt(), r["height"].asInt())};
        }
        for (const Json::Value& child : node["nodes"]) walk(child, floating);
        // Sway lists floating containers apart from tiled ones. Everything below such a container
        // counts as floating, even where it is reached through plain nodes.
        for (const Json::Value& child : node["floating_nodes"]) walk(child, true);
    };
    walk(tree, false);
    return found;
}

}  // namespace

struct tiling_session : login_window {
    void SetUp() override
    {
        // The skip returns from here before the base fixture sets anything up, and the test body
        // does not run.
        if (std::getenv("SWAYSOCK") == nullptr) GTEST_SKIP() << "needs a sway session (with_sway)";
        login_window::SetUp();
    }
};

TEST_F(tiling_session, EveryFixedSizeWindowFloatsAtItsSize)
{
    // A fatal failure inside open() returns only from open(); the wrapper ends the test too,
    // before dlg is used.
    ASSERT_NO_FATAL_FAILURE(open());
    const std::string config = (data / kConfigFileName).string();
    const auto no_box = [](const std::string&, const std::string&, int) { return 1; };
    struct window_case {
        const char* name;
        std::function<QWidget*()> make;
    };
    // Each window is made only when its turn comes. The first entry hands out the fixture's own
    // dialog, the others a new widget that the loop must delete.
    const window_case windows[] = {
        {"login window", [&]() -> QWidget* { return dlg.get(); }},
        {"administrator box", [] { return new CPrivilegeDlg({"admin"}, "admin"); }},
        {"message box", [] { return new CMyMsgBoxDlg("Notice", "The agent service stopped.", 0); }},
        {"login settings", [&] { return new CLoginSettingsDlg(config, no_box, [] {}); }},
        {"auto-login countdown", [] { return new CACDAutoLoginDlg(); }},
        {"server message", [] { return new CSvrmsgShowDlg("server", "a message", true); }},
        {"help tip", [] { return new CHelpTipDlg("Help", "A tip."); }},
        {"local recording", [&] { return new CLocalRecordDlg(config); }},
        {"volume pop-up", [&] { return new CVolumeEarphoneDlg(config); }},
    };
    for (const window_case& c : windows) {
        SCOPED_TRACE(c.name);
        QWidget* w = c.make();
        // The title is the search key in sway's tree, so each case gets its own, such as "tiling
        // help tip", before the window is shown.
        const std::string title = std::string("tiling ") + c.name;
        w->setWindowTitle(QString::fromStdString(title));
        w->show();
        std::optional<placed> seen;
        // The window appears in the tree some time after show(), so the tree is read again until
        // it does. The last reading stays in seen for the checks below; on a timeout they are
        // skipped, and the loop still cleans up and goes on.
        EXPECT_TRUE(run_until([&] { return (seen = placement(title)).has_value(); })) << "sway never showed it";
        if (seen) {
            EXPECT_TRUE(seen->floating);
            EXPECT_EQ(seen->size, w->size());
        }
        // The login window belongs to the fixture, so it is only hidden; deleting it here would
        // destroy it twice.
        if (w != dlg.get()) delete w;
        else w->hide();
    }
}
