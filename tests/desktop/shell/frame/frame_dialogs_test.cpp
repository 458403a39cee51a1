// The main window's video window, settings, volume pop-ups and screen recorder: made with it, shown and
// hidden on its commands and hot key.

#include "frame_fixture.h"

#include "desktop/browsers_dialogs/dialogs/CScreenRecorderDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/CVolumeEarphoneDlg.h"
#include "desktop/browsers_dialogs/dialogs/CVolumeMicDlg.h"
#include "desktop/browsers_dialogs/video/COrvantelVideoWnd.h"
#include "desktop/shell/frame/FrameDialogs.h"

using namespace frame_test;

TEST_F(frame_window, TheVideoWindowShowsAndHidesThroughTheMainWindow)
{
    FrameDialogs* dialogs = frame()->Dialogs();
    ASSERT_NE(dialogs, nullptr);
    COrvantelVideoWnd* video = dialogs->VideoWnd();
    EXPECT_FALSE(video->isVisible());
    EXPECT_EQ(video->size(), QSize(450, 470));
    // A stream starts: the window asks the main window to show it.
    video->OnVideoMessage(platform::kRemoteVideoMessages.stop, 0, 0, {});
    settle();  // the window's request
    settle();  // the main window's command
    EXPECT_TRUE(video->isVisible());
    EXPECT_FALSE(frame()->Control(751)->isVisibleTo(frame()));
    EXPECT_TRUE(frame()->Control(1080)->isVisibleTo(frame()));
    platform::send_message(frame(), frame_msg::WM_COMMAND, 1080);
    EXPECT_FALSE(video->isVisible());
    EXPECT_TRUE(frame()->Control(751)->isVisibleTo(frame()));
    // Alt+V toggles it through the same commands.
    emit frame()->hotKey(2693);
    EXPECT_TRUE(video->isVisible());
    EXPECT_TRUE(frame()->Control(1080)->isVisibleTo(frame()));
    emit frame()->hotKey(2693);
    EXPECT_FALSE(video->isVisible());
    EXPECT_TRUE(frame()->Control(751)->isVisibleTo(frame()));
}

TEST_F(frame_window, SettingsVolumesAndTheScreenRecorderOpenFromTheMainWindow)
{
    FrameDialogs* dialogs = frame()->Dialogs();
    EXPECT_EQ(dialogs->SettingsDlg(), nullptr);  // made on first use
    platform::send_message(frame(), frame_msg::WM_COMMAND, 576);
    ASSERT_NE(dialogs->SettingsDlg(), nullptr);
    EXPECT_TRUE(dialogs->SettingsDlg()->isVisible());
    dialogs->SettingsDlg()->OnCancel();

    platform::send_message(frame(), frame_msg::WM_COMMAND, 325);
    EXPECT_TRUE(dialogs->EarphoneDlg()->isVisible());
    platform::send_message(frame(), frame_msg::WM_COMMAND, 325);
    EXPECT_FALSE(dialogs->EarphoneDlg()->isVisible());
    platform::send_message(frame(), frame_msg::WM_COMMAND, 335);
    EXPECT_TRUE(dialogs->MicDlg()->isVisible());
    dialogs->MicDlg()->hide();

    EXPECT_EQ(dialogs->ScreenRecorder(), nullptr);
    emit frame()->hotKey(2694);
    ASSERT_NE(dialogs->ScreenRecorder(), nullptr);
    EXPECT_TRUE(dialogs->ScreenRecorder()->isVisible());
}
