#pragma once
// The agent's pop-up windows under test: one application, the built language packages, a data folder
// and a runtime folder of the test's own, and screenshots under the build folder.

#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/ResourceLoader.h"
#include "platform/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace agent_windows_test {

namespace fs = std::filesystem;

inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "desktop_browsers_dialogs_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);  // never destroyed, as Qt's own objects outlive it
    return *a;
}

struct language {
    const char* package;
    const char* suffix;
};
inline const language kLanguages[] = {{ResourceLoader::kEnglishPackage, "en"}, {ResourceLoader::kChinesePackage, "zh"}};

inline void use_language(const char* package)
{
    ASSERT_EQ(ResourceLoader::GetInstance().Load((fs::path(ORVANTEL_DESKTOP_RESOURCES_DIR) / package).string()), 0);
    SetDesktopTextSource([](const std::string& section, const std::string& key) {
        return ResourceLoader::GetInstance().GetString(section, key);
    });
}

inline QImage screenshot(QWidget& w, const std::string& name)
{
    const QImage image = w.grab().toImage();
    const QString dir = ORVANTEL_SCREENSHOTS_DIR;
    QDir().mkpath(dir);
    image.save(dir + "/" + QString::fromStdString(name) + ".png");
    return image;
}

// More than one colour: the widget draws something.
inline bool draws_something(QWidget& w)
{
    const QImage image = w.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0)) return true;
    return false;
}

// Every button the window shows has a caption or an icon; every label's text fits its place.
inline void expect_complete(QWidget& window, const std::string& what)
{
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window)) continue;
        EXPECT_TRUE(!button->text().trimmed().isEmpty() || draws_something(*button))
            << what << ": button " << button->objectName().toStdString() << " shows nothing";
        const bool with_mark = button->isCheckable() && !qobject_cast<QPushButton*>(button);
        const int needed = with_mark ? button->sizeHint().width() : QFontMetrics(button->font()).horizontalAdvance(button->text());
        EXPECT_LE(needed, button->width() + 2) << what << ": \"" << button->text().toStdString() << "\" is cut";
    }
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty()) continue;
        const QFontMetrics metrics(label->font());
        const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                            : metrics.horizontalAdvance(label->text()) <= label->width();
        EXPECT_TRUE(fits) << what << ": \"" << label->text().toStdString() << "\" is cut";
    }
}

// A test's own folders: the runtime folder (window sockets) and the documents folder (data, Config.ini).
class windows_fixture : public ::testing::Test {
protected:
    windows_fixture() { app(); }
    void SetUp() override
    {
        app();
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(data());
        use_language(ResourceLoader::kEnglishPackage);
    }
    fs::path runtime() const { return fs::path(dir_.path()) / "run"; }
    fs::path documents() const { return fs::path(dir_.path()) / "documents"; }
    fs::path data() const { return documents() / "Orvantel"; }
    std::string config() const { return (data() / "Config.ini").string(); }

    test_support::temp_dir dir_;
    test_support::scoped_env runtime_env_{"XDG_RUNTIME_DIR", (fs::path(dir_.path()) / "run").c_str()};
    test_support::scoped_env documents_env_{"ORVANTEL_COMMON_DOCUMENTS", (fs::path(dir_.path()) / "documents").c_str()};
};

}  // namespace agent_windows_test
