#pragma once
// A person's desktop session checked by what the X display shows, in the session's language: the ctest
// entries run it under Xvfb once in each language.

#include "login_fixture.h"
#include "program_fixture.h"

#include "desktop/shell/CKalvoraApp.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

namespace program_test {

// A window manager runs on the display.
inline bool window_manager_runs() { return command_output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos; }

inline std::string x_state(const std::string& id) { return command_output("xprop -id " + id + " WM_STATE"); }

// Mapped (not minimised, not hidden to the tray) and the window that has the keys.
inline bool shown_and_active(const std::string& id)
{
    return x_state(id).find("Normal") != std::string::npos && command_output("xdotool getactivewindow") == id;
}

// The session's language is Chinese.
inline bool chinese_session() { return ChooseLanguage(UserLocaleName(std::getenv).c_str()) == ResourceLoader::kChinesePackage; }

// Whether the picture is one colour (looked at every fourth pixel): a window not drawn yet.
inline bool one_colour(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != image.pixel(0, 0)) return false;
    return true;
}

// The focus cue round the area of the picture: the kit's ring colour in the middle of its top and of its
// left edge.
inline bool cue_round(const QImage& image, const QRect& area)
{
    const QRgb ring = qRgb(0x1F, 0x6F, 0xEB);
    return image.pixel(area.center().x(), area.top()) == ring && image.pixel(area.left(), area.center().y()) == ring;
}

inline QImage window_picture(const on_screen_window& w, const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(std::stoul(w.id), area.x(), area.y(), area.width(), area.height()).toImage();
}

// The window's picture under the build folder, named with the language and the screen's size.
inline void window_screenshot(const on_screen_window& w, const std::string& name)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QString file = QString("%1/%2_%3_%4x%5.png").arg(ORVANTEL_SCREENSHOTS_DIR, QString::fromStdString(name),
        chinese_session() ? "zh" : "en").arg(screen->size().width()).arg(screen->size().height());
    QDir().mkpath(ORVANTEL_SCREENSHOTS_DIR);
    // A window just mapped on a busy machine may not be drawn yet: the picture waits for it. Only its
    // upper half counts, as the tray host's strip may lie over its foot while it is still blank.
    QImage shot;
    shell_test::run_until([&] {
        shot = screen->grabWindow(std::stoul(w.id)).toImage();
        return !one_colour(shot.copy(0, 0, shot.width(), shot.height() / 2));
    }, std::chrono::seconds(5));
    shot.save(file);
}

// The middle of the picture where the window shows it (as a person finds a button by its look).
inline std::optional<QPoint> picture_in(const on_screen_window& w, const QImage& picture)
{
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(std::stoul(w.id)).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage wanted = picture.convertToFormat(QImage::Format_ARGB32);
    const auto at = [&](int left, int top) {
        for (int y = 0; y < wanted.height(); ++y)
            for (int x = 0; x < wanted.width(); ++x)
                if (qAlpha(wanted.pixel(x, y)) == 255 && (shown.pixel(left + x, top + y) & 0xFFFFFF) != (wanted.pixel(x, y) & 0xFFFFFF))
                    return false;
        return true;
    };
    for (int top = 0; top + wanted.height() <= shown.height(); ++top)
        for (int left = 0; left + wanted.width() <= shown.width(); ++left)
            if (at(left, top)) return QPoint(left + wanted.width() / 2, top + wanted.height() / 2);
    return std::nullopt;
}

struct display_session : desktop_session {
    void SetUp() override
    {
        desktop_session::SetUp();
        if (IsSkipped()) return;
        shell_test::app();
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "compares what the X display shows";
        login_test::use_language(ChooseLanguage(UserLocaleName(std::getenv).c_str()).c_str());
    }
};

}  // namespace program_test
