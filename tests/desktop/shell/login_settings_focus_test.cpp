// The login settings driven by keys on a real display: the focus cue is on the skinned check box the
// dialog opens at, and moves with Tab onto its skinned OK button, one cue at a time. Screenshots of
// both under the build folder, in the session's language and at the screen's size.

#include "display_session.h"

#include <gtest/gtest.h>

using namespace program_test;
using shell_test::run_until;

namespace {

const QRect kFirstSwitch(58, 46, 16, 16);  // "Use this login server"
const QRect kOk(68, 263, 136, 38);

}  // namespace

struct login_settings_focus : display_session {};

TEST_F(login_settings_focus, CueOnCheckBoxThenOnButton)
{
    if (!window_manager_runs()) GTEST_SKIP() << "activation is the window manager's";
    const std::optional<on_screen_window> login = start();
    ASSERT_TRUE(login);
    ASSERT_TRUE(box.wait_for_log("获取升级信息失败！")) << "the update check ends at once without a server";
    ASSERT_TRUE(run_until([&] { return shown_and_active(login->id); })) << windows_report("Tambra_Client");
    // From the account back round to the gear (close, minimise, settings) and Space on it.
    command_output("xdotool key shift+Tab shift+Tab shift+Tab space");
    std::optional<on_screen_window> settings;
    ASSERT_TRUE(run_until([&] {
        for (const std::string& id : visible_windows("Tambra_Client"))
            if (id != login->id && shown_and_active(id)) settings = on_screen_window::at(id);
        return settings.has_value();
    })) << windows_report("Tambra_Client");
    const auto cue_on = [&](const QRect& area) { return cue_round(window_picture(*settings, area), QRect(QPoint(), area.size())); };

    EXPECT_TRUE(run_until([&] { return cue_on(kFirstSwitch) && !cue_on(kOk); })) << "the check box it opens at shows the cue";
    window_screenshot(*settings, "login_settings_keys_on_check_box");
    // Tab goes on through the other switches (their addresses are off) to OK.
    bool on_ok = false;
    for (int press = 0; press < 6 && !on_ok; ++press) {
        command_output("xdotool key Tab");
        on_ok = run_until([&] { return cue_on(kOk); }, std::chrono::seconds(1));
    }
    ASSERT_TRUE(on_ok) << "OK shows the cue when the keys reach it";
    EXPECT_FALSE(cue_on(kFirstSwitch)) << "one cue at a time";
    window_screenshot(*settings, "login_settings_keys_on_button");
    command_output("xdotool key Escape");
    EXPECT_TRUE(run_until([&] { return shown_and_active(login->id); }));
    EXPECT_TRUE(desktop_runs());
}
