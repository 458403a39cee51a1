#pragma once
// The one Qt application of this test program, made by the first test that needs one. It is a GUI
// application whichever test comes first: icons and pixmaps need one, and Qt takes no second.

#include <QGuiApplication>

inline QGuiApplication& gui_application()
{
    static int argc = 1;
    static char name[] = "desktop_foundation_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}
