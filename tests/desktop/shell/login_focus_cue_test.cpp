// The Tambra_Client program's login window tabbed through by keys on a real display: each image button
// (settings, minimise, close, login-name history) shows the kit's focus cue when the keys reach it, a
// ring that stands out from what the button shows without it. Screenshots of each under the build folder.

#include "display_session.h"

#include "desktop/shell/CKalvoraApp.h"
#include "support/contrast.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace program_test;

namespace {

struct image_button {
    const char* name;
    QRect place;  // as the login window places it, right-hand ones from the window's width
};

std::vector<image_button> image_buttons(int window_width)
{
    return {{"settings", {window_width - 94, 2, 30, 23}},
            {"minimise", {window_width - 66, 2, 28, 23}},
            {"close", {window_width - 38, 2, 28, 23}},
            {"history", {322, 132, 30, 30}}};
}

// The cue on every side: at the middle of each side, within 3 pixels of the edge, a pixel that differs
// from the unfocused look by a contrast of 3 or more.
bool cue_on_every_side(const QImage& rest, const QImage& now)
{
    const int w = rest.width(), h = rest.height();
    const std::pair<QPoint, QPoint> sides[] = {
        {{w / 2, 0}, {0, 1}}, {{w / 2, h - 1}, {0, -1}}, {{0, h / 2}, {1, 0}}, {{w - 1, h / 2}, {-1, 0}}};
    for (const auto& [edge, inward] : sides) {
        double most = 1;
        for (int d = 0; d < 3; ++d) most = std::max(most, contrast(rest.pixel(edge + inward * d), now.pixel(edge + inward * d)));
        if (most < 3.0) return false;
    }
    return true;
}

}  // namespace

// The session's language is the program's: the ctest entries run this once in each.
struct login_focus_cue : display_session {
    static QImage seen(const on_screen_window& w, const QRect& area = QRect())
    {
        const QRect r = area.isNull() ? QRect(0, 0, w.width(), w.height()) : area;
        return QGuiApplication::primaryScreen()
            ->grabWindow(std::stoul(w.id), r.x(), r.y(), r.width(), r.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(login_focus_cue, TabbedThroughEachImageButtonShowsTheCue)
{
    const bool chinese = ChooseLanguage(UserLocaleName(std::getenv).c_str()) == ResourceLoader::kChinesePackage;
    const std::string language = chinese ? "zh" : "en";
    auto login = start();
    ASSERT_TRUE(login);
    ASSERT_TRUE(box.wait_for_log("获取升级信息失败！")) << "the update check ends at once without a server";
    // The pointer away from every button, in the window's middle (the keys go to the window under it).
    command_output("xdotool mousemove " + std::to_string(login->geometry.at("X") + 200) + " " +
        std::to_string(login->geometry.at("Y") + 100));
    command_output("xdotool windowactivate --sync " + login->id);
    std::this_thread::sleep_for(300ms);

    const std::vector<image_button> buttons = image_buttons(login->width());
    std::vector<QImage> rest;
    for (const image_button& b : buttons) rest.push_back(seen(*login, b.place));
    std::vector<bool> cued(buttons.size(), false);
    // Once round the window and a little more: the tab order is the window's, not the test's.
    for (int press = 0; press < 12 && std::count(cued.begin(), cued.end(), false) > 0; ++press) {
        command_output("xdotool key Tab");
        // The cue on the button the keys reached, once the window has drawn it; none on other widgets.
        const auto end = std::chrono::steady_clock::now() + 1s;
        bool found = false;
        while (!found && std::chrono::steady_clock::now() < end) {
            for (size_t i = 0; i < buttons.size() && !found; ++i) {
                if (cued[i] || !cue_on_every_side(rest[i], seen(*login, buttons[i].place))) continue;
                cued[i] = found = true;
                seen(*login).save(QString(ORVANTEL_SCREENSHOTS_DIR) + "/login_focus_" + QString::fromStdString(language) +
                                  "_" + buttons[i].name + ".png");
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    for (size_t i = 0; i < buttons.size(); ++i) EXPECT_TRUE(cued[i]) << buttons[i].name << " showed no focus cue";
    EXPECT_TRUE(desktop_runs());
}
