#pragma once
// A person's desktop session checked by what the X display shows, in the session's language: the ctest
// entries run it under Xvfb once in each language.

#include "login_fixture.h"
#include "program_fixture.h"

#include "desktop/shell/CKalvoraApp.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace program_test {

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
