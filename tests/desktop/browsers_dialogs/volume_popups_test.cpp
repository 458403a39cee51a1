// The volume pop-ups: the skinned slider's value, set with the mouse or the keys, to the mixer and to
// the main window, and Config.ini written when each member says so, through the shared save (the service's keys
// stay).

#include "agent_windows_fixture.h"

#include "desktop/browsers_dialogs/dialogs/CVolumeEarphoneDlg.h"
#include "desktop/browsers_dialogs/dialogs/CVolumeMicDlg.h"
#include "desktop/controls/XBitmapSlider.h"
#include "platform/qt/window_message.h"

#include <QTest>

using namespace agent_windows_test;
using test_support::read_file;
using test_support::write_file;

namespace {

// The main window's side: every numbered message it is posted.
struct frame_double : QObject {
    bool event(QEvent* e) override
    {
        if (e->type() != platform::window_message::type()) return QObject::event(e);
        const auto* m = static_cast<platform::window_message*>(e);
        posted.push_back({m->message(), m->wparam(), m->lparam()});
        return true;
    }
    std::vector<std::array<intptr_t, 3>> posted;
};

class VolumePopups : public windows_fixture {
protected:
    void SetUp() override
    {
        windows_fixture::SetUp();
        write_file(config(), "[Sound]\nVolume=43690\nMicphone=1000\n[Service]\nWrittenByTheService=yes\n");
    }
    template <class Popup>
    std::unique_ptr<Popup> make()
    {
        auto popup = std::make_unique<Popup>(config());
        popup->SetMainFrame(&frame);
        popup->SetMixer([this](unsigned kind, int value) {
            mixed.emplace_back(kind, value);
            return true;
        });
        return popup;
    }
    std::vector<std::array<intptr_t, 3>> delivered()
    {
        // The slider posts to the pop-up, which then posts to the main window.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return frame.posted;
    }
    // A press on the slider's channel at a fraction of its height (0 the top).
    static void press_at(XBitmapSlider& slider, double fraction)
    {
        const QRect channel = slider.ChannelRect();
        const int y = std::min(channel.bottom(), channel.top() + static_cast<int>(fraction * channel.height()));
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(channel.center().x(), y));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(channel.center().x(), y));
    }
    frame_double frame;
    std::vector<std::pair<unsigned, int>> mixed;
};

}  // namespace

TEST_F(VolumePopups, EarphoneThumbFollowsTheStoredVolumeAndMovesTheMixerAndTheMainWindow)
{
    auto popup = make<CVolumeEarphoneDlg>();
    EXPECT_EQ(popup->size(), QSize(43, 130));
    EXPECT_EQ(popup->Slider()->GetPos(), 21845);  // a third from the top
    press_at(*popup->Slider(), 0);                // the top: loudest
    EXPECT_EQ(delivered(), (std::vector<std::array<intptr_t, 3>>{{1701, 1, 65535}}));
    EXPECT_EQ(mixed.back(), (std::pair<unsigned, int>{1, 65535}));
    EXPECT_EQ(mixed[mixed.size() - 2], (std::pair<unsigned, int>{0, 65535}));
    press_at(*popup->Slider(), 1);  // the bottom: silent
    EXPECT_EQ(delivered().back(), (std::array<intptr_t, 3>{1701, 1, 0}));
    EXPECT_EQ(mixed.back(), (std::pair<unsigned, int>{1, 0}));
}

// The slider has the keys: Up and Down move it a twentieth of the range each (up is louder), never
// past its ends; Enter and Space do nothing; Escape closes the pop-up, which stores the volume.
TEST_F(VolumePopups, KeysMoveTheSliderAndEscapeCloses)
{
    auto popup = make<CVolumeEarphoneDlg>();
    popup->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup.get()));
    EXPECT_EQ(popup->focusWidget(), popup->Slider());
    const int step = 65535 / XBitmapSlider::kKeySteps;
    QTest::keyClick(popup->Slider(), Qt::Key_Up);
    EXPECT_EQ(popup->Volume(), 43690 + step);
    EXPECT_EQ(delivered().back(), (std::array<intptr_t, 3>{1701, 1, 43690 + step}));
    QTest::keyClick(popup->Slider(), Qt::Key_Down);
    QTest::keyClick(popup->Slider(), Qt::Key_Down);
    EXPECT_EQ(popup->Volume(), 43690 - step);
    for (int i = 0; i < XBitmapSlider::kKeySteps; ++i) QTest::keyClick(popup->Slider(), Qt::Key_Up);
    EXPECT_EQ(popup->Volume(), 65535);
    QTest::keyClick(popup->Slider(), Qt::Key_Return);
    QTest::keyClick(popup->Slider(), Qt::Key_Space);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Volume(), 65535);
    QTest::keyClick(popup->Slider(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_NE(read_file(config()).find("Volume=65535"), std::string::npos);
}

TEST_F(VolumePopups, EarphoneStoresWhenHiddenOnlyAndKeepsTheServicesKeys)
{
    auto popup = make<CVolumeEarphoneDlg>();
    const std::string before = read_file(config());
    popup->show();
    EXPECT_EQ(read_file(config()), before);
    press_at(*popup->Slider(), 0.5);
    const int volume = 65535 - popup->Slider()->GetPos();
    popup->hide();
    const std::string after = read_file(config());
    EXPECT_NE(after.find("Volume=" + std::to_string(volume)), std::string::npos) << after;
    EXPECT_NE(after.find("WrittenByTheService=yes"), std::string::npos);
    EXPECT_EQ(delivered().back(), (std::array<intptr_t, 3>{1701, 1, volume}));
}

TEST_F(VolumePopups, MicrophoneStoresWhenShownAndHiddenOnEveryMicrophone)
{
    auto popup = make<CVolumeMicDlg>();
    write_file(config(), "[Sound]\nMicphone=1000\nVolume=5\n");
    popup->show();
    EXPECT_NE(read_file(config()).find("Micphone=1000"), std::string::npos);
    EXPECT_EQ(mixed, (std::vector<std::pair<unsigned, int>>{{5, 1000}}));
    press_at(*popup->Slider(), 0);
    popup->hide();
    EXPECT_NE(read_file(config()).find("Micphone=65535"), std::string::npos);
    EXPECT_NE(read_file(config()).find("Volume=5"), std::string::npos);
    EXPECT_EQ(delivered().back(), (std::array<intptr_t, 3>{1701, 2, 65535}));
}

// The pictures show the stored volume: the thumb a third from the top for the earphone, at the bottom
// for the nearly silent microphone; the channel plain above the thumb and filled below it.
TEST_F(VolumePopups, PicturesShowTheThumbAtTheStoredVolume)
{
    const QRgb plain = qRgb(0xD0, 0xD7, 0xDE), filled = qRgb(0x1F, 0x6F, 0xEB), thumb_face = qRgb(0xFF, 0xFF, 0xFF);
    for (const language& l : kLanguages) {
        use_language(l.package);
        auto earphone = make<CVolumeEarphoneDlg>();
        auto mic = make<CVolumeMicDlg>();
        struct shot {
            CVolumeDlg* popup;
            std::string name;
        };
        for (const shot& s : {shot{earphone.get(), "volume_earphone_"}, shot{mic.get(), "volume_mic_"}}) {
            SCOPED_TRACE(s.name + l.suffix);
            s.popup->show();
            const QImage picture = screenshot(*s.popup, s.name + l.suffix);
            s.popup->hide();
            const XBitmapSlider& slider = *s.popup->Slider();
            const QRect thumb = slider.ThumbRect().translated(slider.pos());
            const QRect channel = slider.ChannelRect().translated(slider.pos());
            const int x = channel.center().x();
            EXPECT_EQ(picture.pixel(thumb.center()), thumb_face);
            EXPECT_EQ(picture.pixel(x, channel.top() + 2), plain);
            if (thumb.bottom() + 3 < channel.bottom()) {
                EXPECT_EQ(picture.pixel(x, thumb.bottom() + 3), filled);
            }
        }
        EXPECT_EQ(earphone->Slider()->ThumbRect().top(), earphone->Slider()->ChannelRect().top() + 28);  // 84 / 3
        EXPECT_EQ(mic->Slider()->ThumbRect().bottom(), mic->Slider()->ChannelRect().bottom());
    }
}
