// The volume pop-ups: the slider's value to the mixer and to the main window, and Config.ini written
// when each member says so, through the shared save (the service's keys stay).

#include "agent_windows_fixture.h"

#include "desktop/browsers_dialogs/dialogs/CVolumeEarphoneDlg.h"
#include "desktop/browsers_dialogs/dialogs/CVolumeMicDlg.h"
#include "platform/qt/window_message.h"

#include <QSlider>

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
        QCoreApplication::processEvents();
        return frame.posted;
    }
    frame_double frame;
    std::vector<std::pair<unsigned, int>> mixed;
};

}  // namespace

TEST_F(VolumePopups, EarphoneThumbFollowsTheStoredVolumeAndMovesTheMixerAndTheMainWindow)
{
    auto popup = make<CVolumeEarphoneDlg>();
    EXPECT_EQ(popup->size(), QSize(43, 130));
    EXPECT_EQ(popup->Slider()->value(), 21845);  // a third from the top
    popup->Slider()->setValue(0);                // the top: loudest
    EXPECT_EQ(mixed, (std::vector<std::pair<unsigned, int>>{{0, 65535}, {1, 65535}}));
    popup->Slider()->setValue(65535);
    EXPECT_EQ(mixed.back(), (std::pair<unsigned, int>{1, 0}));
    EXPECT_EQ(delivered(), (std::vector<std::array<intptr_t, 3>>{{1701, 1, 65535}, {1701, 1, 0}}));
}

TEST_F(VolumePopups, EarphoneStoresWhenHiddenOnlyAndKeepsTheServicesKeys)
{
    auto popup = make<CVolumeEarphoneDlg>();
    const std::string before = read_file(config());
    popup->show();
    EXPECT_EQ(read_file(config()), before);
    popup->Slider()->setValue(65535 - 30000);
    popup->hide();
    const std::string after = read_file(config());
    EXPECT_NE(after.find("Volume=30000"), std::string::npos) << after;
    EXPECT_NE(after.find("WrittenByTheService=yes"), std::string::npos);
    EXPECT_EQ(delivered().back(), (std::array<intptr_t, 3>{1701, 1, 30000}));
}

TEST_F(VolumePopups, MicrophoneStoresWhenShownAndHiddenOnEveryMicrophone)
{
    auto popup = make<CVolumeMicDlg>();
    write_file(config(), "[Sound]\nMicphone=1000\nVolume=5\n");
    popup->show();
    EXPECT_NE(read_file(config()).find("Micphone=1000"), std::string::npos);
    EXPECT_EQ(mixed, (std::vector<std::pair<unsigned, int>>{{5, 1000}}));
    popup->Slider()->setValue(65535 - 2000);
    popup->hide();
    EXPECT_NE(read_file(config()).find("Micphone=2000"), std::string::npos);
    EXPECT_NE(read_file(config()).find("Volume=5"), std::string::npos);
    EXPECT_EQ(delivered().back(), (std::array<intptr_t, 3>{1701, 2, 2000}));
}

TEST_F(VolumePopups, Screenshots)
{
    for (const language& l : kLanguages) {
        use_language(l.package);
        auto earphone = make<CVolumeEarphoneDlg>();
        auto mic = make<CVolumeMicDlg>();
        earphone->show();
        screenshot(*earphone, std::string("volume_earphone_") + l.suffix);
        screenshot(*mic, std::string("volume_mic_") + l.suffix);
        earphone->hide();
    }
}
