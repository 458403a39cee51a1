// The settings window against a Config.ini of the test's own and a stand-in of the audio-device
// library: settings to the controls and back, Cancel, the device lists, the emulation value, the device
// tests, the buzzer ring and the two layouts.

#include "agent_windows_fixture.h"

#include "desktop/browsers_dialogs/dialogs/AudioDeviceTester.h"
#include "desktop/browsers_dialogs/dialogs/BrowserEmulation.h"
#include "desktop/browsers_dialogs/dialogs/CSettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/RingBeeper.h"
#include "desktop/foundation/Environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

using namespace agent_windows_test;
using test_support::read_file;
using test_support::write_file;

namespace {

// Stands in for the audio library: it writes down what the dialog asks and answers from capture,
// playback and note. Tests change those three to plug or unplug a device or to make a start fail.
struct fake_tester : AudioDeviceTester {
    void Init(const std::string& a, const std::string& b) override { calls.push_back("init " + a + "|" + b); }
    void RecordDevices(std::vector<std::string>& names) override { names = capture; }
    void PlayOutDevices(std::vector<std::string>& names) override { names = playback; }
    audioDeviceTest::TestNote TestRecord(const std::string& speaker, const std::string& mic) override
    {
        calls.push_back("record " + speaker + "|" + mic);
        audioDeviceTest::TestNote found = note;
        // A running microphone test also reports the speaker it is heard on. A failed note is
        // passed on untouched, so its speaker stays as the test set it.
        if (found.outcome == audioDeviceTest::TestNote::kRunning) found.speaker = speaker;
        return found;
    }
    audioDeviceTest::TestNote TestPlayOut(const std::string& speaker) override
    {
        calls.push_back("play " + speaker);
        return note;
    }
    void Stop() override { calls.push_back("stop"); }
    void Release() override { calls.push_back("release"); }
    std::vector<std::string> capture{"Default device", "Default call device", "USB headset mic"};
    std::vector<std::string> playback{"Default device", "Default call device", "USB headset"};
    std::vector<std::string> calls;
    audioDeviceTest::TestNote note{audioDeviceTest::TestNote::kRunning, "hw:USB", "", ""};  // what a start finds
};

// Values that differ from one another where it matters, so a test can see which setting reached
// which control. The leading comment line and the [Service] section belong to no control: they are
// there to show that a save keeps what the dialog does not own.
constexpr const char* kStored =
    "; kept by hand\n"
    "[RecSettings]\nRecOption=0\nRecPath=/srv/rec\n"
    "[OutDialMode]\nOneKeyToPhone=1\nPhoneNo=13800000000\nAutoOffhook=1\nOutDialHead1=0\nOutDialHead2=\n"
    "[Sound]\nPCSpeaker=1\nMicBoost=4\n"
    "[AudioDev]\nAudioCapDev=2\nAudioCapDevName=USB headset mic\nAudioRenderDev=2\nAudioRenderDevName=USB headset\n"
    "[WebURL]\nGUISupportIEVersion=3\nUrlEncode=1\n"
    "[BeepSet]\nIndex=3\nFreq=1000\nDura=50\n"
    "[Service]\nWrittenByTheService=yes\n";

class SettingsDialog : public windows_fixture {
protected:
    // CEnvironment is one instance for the whole program, so the test's file has to be written and
    // then loaded into it before a dialog is made.
    void SetUp() override
    {
        windows_fixture::SetUp();
        write_file(config(), kStored);
        CEnvironment::GetInstance().Load(config());
        tester = std::make_shared<fake_tester>();
    }
    // Builds the dialog without showing it. The hooks count the change notices, collect the
    // message texts and give the browser version; ie is captured by value because the hook
    // outlives this call's parameter.
    std::unique_ptr<CSettingsDlg> make(std::string ie = "11.0.9600.19036")
    {
        CSettingsDlg::hooks h;
        h.settings_changed = [this] { ++settings_changed; };
        h.message_box = [this](const std::string&, const std::string& text, int) {
            boxes.push_back(text);
            return 1;
        };
        h.ie_version = [ie] { return ie; };
        return std::make_unique<CSettingsDlg>(config(), tester, h);
    }
    // Reads the file from disk again at each call, so a result kept from before an action can be
    // compared with one taken after it.
    std::string stored() const { return read_file(config()); }

    std::shared_ptr<fake_tester> tester;
    int settings_changed = 0;
    std::vector<std::string> boxes;
    test_support::scoped_env registry_{"ORVANTEL_REGISTRY_DIR", (fs::path(dir_.path()) / "registry").c_str()};
};

}  // namespace

TEST_F(SettingsDialog, ShowsTheStoredSettingsAndSavesTheControlsOnOK)
{
    auto dlg = make();
    EXPECT_EQ(tester->calls.front(), "init Default device|Default call device");
    EXPECT_FALSE(dlg->Check(591)->isChecked());
    EXPECT_TRUE(dlg->Check(593)->isChecked());
    EXPECT_EQ(dlg->Edit(594)->text(), "13800000000");
    EXPECT_EQ(dlg->List(338)->currentText(), "USB headset mic");
    // GUISupportIEVersion=3 is used as the list index itself.
    EXPECT_EQ(dlg->List(912)->currentIndex(), 3);
    EXPECT_EQ(dlg->List(912)->count(), 10);  // no embedded-Chromium entry without its library
    EXPECT_TRUE(dlg->Radio(3)->isChecked());
    EXPECT_TRUE(dlg->Edit(733)->isEnabled());
    // The dialog is not shown yet, so isVisible() would be false for all its controls. isVisibleTo
    // asks whether the slider would appear once the dialog does.
    EXPECT_TRUE(dlg->BoostSlider()->isVisibleTo(dlg.get()));
    EXPECT_EQ(dlg->BoostSlider()->value(), 4);

    dlg->Check(591)->setChecked(true);
    dlg->Edit(594)->setText("13900000000");
    dlg->Check(744)->setChecked(true);
    dlg->Edit(727)->setText("0");
    dlg->List(344)->setCurrentIndex(0);
    dlg->Radio(1)->setChecked(true);
    // The unit typed after the number is dropped on saving: "2500Hz" is stored as Freq=2500.
    dlg->Edit(733)->setText("2500Hz");
    // A real click also emits clicked, which setChecked does not.
    QTest::mouseClick(dlg->Check(1011), Qt::LeftButton);  // boost off: the slider goes to 0
    dlg->show();
    dlg->OnOK();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(settings_changed, 1);
    const std::string file = stored();
    // Each entry is looked for anywhere in the file. The last two were in the file before and have
    // no control, so they would be lost if saving wrote a fresh file instead of updating this one.
    for (const char* line : {"RecOption=1", "PhoneNo=13900000000", "OutDialHead1=0", "AudioRenderDev=0",
                             "AudioRenderDevName=Default device", "Index=1", "Freq=2500", "MicBoost=0",
                             "WrittenByTheService=yes", "; kept by hand"})
        EXPECT_NE(file.find(line), std::string::npos) << line << " missing in\n" << file;
    EXPECT_EQ(browser_emulation::Read(), 10001u);  // list index 3
}

// Compares the whole file before and after, so a write of any setting by Cancel, by a refresh or
// by opening a list would show.
TEST_F(SettingsDialog, CancelAndDeviceRefreshesLeaveTheFileAsItIs)
{
    auto dlg = make();
    const std::string before = stored();
    dlg->Check(591)->setChecked(true);
    dlg->Edit(594)->setText("555");
    dlg->OnCancel();
    // The stored device was entry 2 and the list now ends at entry 1, so the selection falls back
    // to entry 0. Unlike the load in the next test, this refresh must not store the fallback.
    tester->capture = {"Default device", "Default call device"};  // the headset was unplugged
    dlg->RefreshDevices();
    EXPECT_EQ(dlg->List(338)->currentIndex(), 0);
    tester->playback = {"Default device", "Default call device", "USB headset", "HDMI"};
    dlg->show();
    dlg->List(344)->showPopup();  // opening a list refreshes it
    EXPECT_EQ(dlg->List(344)->count(), 4);
    // The list grew from three entries to four, and the chosen device stays chosen.
    EXPECT_EQ(dlg->List(344)->currentText(), "USB headset");
    dlg->List(344)->hidePopup();
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(settings_changed, 0);
    // The next show puts the stored values back, the local-recording tick included.
    dlg->LoadSettings();
    EXPECT_FALSE(dlg->Check(591)->isChecked());
    EXPECT_EQ(dlg->Edit(594)->text(), "13800000000");
}

// The new capture list still has an entry 2, but it is "Built-in mic" and not the stored "USB
// headset mic". The name decides, so the selection goes to entry 0, and making the dialog already
// writes index and name back, without OK.
TEST_F(SettingsDialog, AStoredDeviceThatIsGoneGivesWayToTheFirstAndIsStored)
{
    tester->capture = {"Default device", "Default call device", "Built-in mic"};
    auto dlg = make();
    EXPECT_EQ(dlg->List(338)->currentIndex(), 0);
    const std::string file = stored();
    EXPECT_NE(file.find("AudioCapDevName=Default device"), std::string::npos) << file;
    EXPECT_NE(file.find("AudioCapDev=0"), std::string::npos);
    EXPECT_NE(file.find("WrittenByTheService=yes"), std::string::npos);
}

TEST_F(SettingsDialog, EmulationValueFollowsTheListIndexAndTheInstalledVersion)
{
    struct row {
        int index;
        const char* ie;
        std::optional<uint32_t> value;
    };
    for (const row& r : {row{0, "11.0.9600.1", 11001u}, row{0, "7.0.0.0", 7000u}, row{0, "10.0.1", 10001u},
                         row{2, "", 11000u}, row{9, "", 7000u}, row{10, "", std::nullopt}, row{-1, "", std::nullopt}}) {
        // Clears the value of the row before; otherwise the rows that expect nothing would read
        // the 7000 written by index 9.
        fs::remove_all(fs::path(dir_.path()) / "registry");
        auto dlg = make(r.ie);
        dlg->WriteBrowserEmulation(r.index);
        EXPECT_EQ(browser_emulation::Read(), r.value) << r.index << " " << r.ie;
    }
}

// The list has ten entries, 0 to 9, so a stored 10 matches none and the index is -1. OK must not
// store that -1 over the 10, nor write an emulation value for it.
TEST_F(SettingsDialog, AnEmbeddedChromiumSettingWithoutItsEntrySelectsNothingAndIsKept)
{
    write_file(config(), "[WebURL]\nGUISupportIEVersion=10\n");
    // SetUp has already loaded the other settings, so the rewritten file must be loaded again
    // before the dialog is made.
    CEnvironment::GetInstance().Load(config());
    auto dlg = make();
    EXPECT_EQ(dlg->List(912)->currentIndex(), -1);
    dlg->OnOK();
    EXPECT_NE(stored().find("GUISupportIEVersion=10"), std::string::npos);
    EXPECT_FALSE(browser_emulation::Read().has_value());
}

// The stored settings have OneKeyToPhone=1, so clearing the number leaves a switch without a
// target. The empty number is saved all the same; the message and the open window leave the agent
// to fill it in.
TEST_F(SettingsDialog, ASwitchToAPhoneWithoutANumberIsSavedAndToldAndTheWindowStays)
{
    auto dlg = make();
    dlg->show();
    dlg->Edit(594)->clear();
    dlg->OnOK();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(boxes, std::vector<std::string>{"Please enter the number to transfer to."});
    // The line end straight after the equals sign is what proves the value empty; "PhoneNo=" alone
    // would also match the old number.
    EXPECT_NE(stored().find("PhoneNo=\n"), std::string::npos);
}

TEST_F(SettingsDialog, OneDeviceTestAtATimeStoppedByItsButtonOKOrCancel)
{
    auto dlg = make();
    // Drops the calls made while the dialog was built, so back() below can only be an answer to
    // the test's own actions.
    tester->calls.clear();
    dlg->List(344)->setCurrentIndex(2);
    dlg->OnTestMic();
    // The microphone test needs both devices, since what the microphone hears is played on the
    // speaker; the speaker comes first in the call.
    EXPECT_EQ(tester->calls.back(), "record USB headset|USB headset mic");
    EXPECT_EQ(dlg->Button(905)->text(), "Stop");
    EXPECT_EQ(dlg->TestLine()->text(), "hw:USB is heard on USB headset");
    EXPECT_FALSE(dlg->Button(906)->isEnabled());
    dlg->OnCancel();
    // Cancel has to end a running test as well as the window: the button goes back to "Test", the
    // other one is enabled again and the line is emptied.
    EXPECT_EQ(tester->calls.back(), "stop");
    EXPECT_EQ(dlg->Button(905)->text(), "Test");
    EXPECT_TRUE(dlg->Button(906)->isEnabled());
    EXPECT_EQ(dlg->TestLine()->text(), "");
    dlg->OnTestSpeaker();
    EXPECT_EQ(tester->calls.back(), "play USB headset");
    EXPECT_EQ(dlg->TestLine()->text(), "Playing a tone on hw:USB");
    EXPECT_FALSE(dlg->Button(905)->isEnabled());
    // The same button starts and stops, so the second call stops the tone.
    dlg->OnTestSpeaker();
    EXPECT_EQ(tester->calls.back(), "stop");
    // The fixture shares ownership of the tester, so its calls can still be read after the dialog
    // is gone.
    dlg.reset();
    EXPECT_EQ(tester->calls.back(), "release");
}

// A test that did not start is never shown as running: the button stays, the line says why, in the
// package's words, the sound library's own reason included; a long name is shortened to fit.
TEST_F(SettingsDialog, ADeviceTestThatCouldNotOpenSaysWhyAndIsNotShownAsRunning)
{
    using audioDeviceTest::TestNote;
    // Far longer than the line can show, to force the shortening.
    const std::string long_name(200, 'x');
    const struct {
        TestNote note;
        const char* english;
        const char* chinese;
    } cases[] = {
        {{TestNote::kRefused, "system", "", "Invalid sample rate"}, "system could not be opened: Invalid sample rate",
         "无法打开system：Invalid sample rate"},
        {{TestNote::kNoDevice, "", "", ""}, "No sound device to test", "没有可测试的声音设备"},
        {{TestNote::kNotStarted, "", "", ""}, "The sound library did not start", "声音库未能启动"},
    };
    for (const language& l : kLanguages) {
        use_language(l.package);
        for (const auto& c : cases) {
            tester->note = c.note;
            auto dlg = make();
            // Both starts are tried in the same dialog, so the second also shows that the first
            // failure left nothing running.
            for (auto start : {&CSettingsDlg::OnTestMic, &CSettingsDlg::OnTestSpeaker}) {
                ((*dlg).*start)();
                // A running test has "Stop" on one of the two buttons, so equal texts mean neither
                // runs, in either language.
                EXPECT_EQ(dlg->Button(905)->text(), dlg->Button(906)->text()) << "a failed test shown as running";
                EXPECT_TRUE(dlg->Button(905)->isEnabled() && dlg->Button(906)->isEnabled());
                EXPECT_EQ(dlg->TestLine()->text().toStdString(), std::string(l.suffix) == "en" ? c.english : c.chinese);
            }
        }
        tester->note = {TestNote::kRefused, long_name, "", "Device unavailable"};
        auto dlg = make();
        dlg->SetLayout(0);
        dlg->show();
        dlg->OnTestSpeaker();
        // The visible text is cut to fit, so the full name has to remain readable in the tool tip.
        EXPECT_NE(dlg->TestLine()->toolTip().toStdString().find(long_name), std::string::npos);
        expect_complete(*dlg, std::string("settings, a long refusal ") + l.suffix);
        screenshot(*dlg, std::string("settings_test_refused_") + l.suffix);
    }
}

// The first beep sounds inside the call and the other eight come from timers, which is why the
// window stays usable during the ring.
TEST_F(SettingsDialog, TheRingPlaysNineBoundedBeepsWithoutHoldingTheWindow)
{
    auto dlg = make();
    std::vector<std::pair<int, int>> beeps;
    // The sink takes the place of the sound output and notes the frequency and length of each
    // beep.
    dlg->Beeper()->SetToneSink([&](int hz, int ms) { beeps.emplace_back(hz, ms); });
    dlg->Edit(733)->setText("1000");
    dlg->Edit(734)->setText("1");
    dlg->OnBeepListen();
    EXPECT_EQ(beeps.size(), 1u);  // the rest follow on timers
    EXPECT_TRUE(dlg->Beeper()->Playing());
    // Waits at most about 3 s, and runs the event loop that the beep timers depend on.
    for (int i = 0; i < 300 && dlg->Beeper()->Playing(); ++i) QTest::qWait(10);
    EXPECT_EQ(beeps, (std::vector<std::pair<int, int>>(9, {1000, 1})));
    beeps.clear();
    dlg->Radio(0)->setChecked(true);
    dlg->OnBeepListen();
    // Choice 0 has its own tone, 3800 Hz for 120 ms, and ignores the 1000 and 1 still in the
    // edits.
    EXPECT_EQ(beeps.front(), (std::pair<int, int>{3800, 120}));
    dlg->Radio(3)->setChecked(true);
    dlg->Edit(734)->setText("600000");
    dlg->Edit(733)->setText("0");
    dlg->OnBeepListen();
    // Choice 3 takes the edits but keeps them in bounds: 0 Hz is raised to kMinHz and 600000 ms
    // cut to kMaxBeepMs. The last entry is read because beeps still holds one from choice 0.
    EXPECT_EQ(beeps.back(), (std::pair<int, int>{RingBeeper::kMinHz, RingBeeper::kMaxBeepMs}));
}

TEST_F(SettingsDialog, CompactAndFullLayouts)
{
    auto dlg = make();
    // Set before the layouts, since the pixel positions expected below hold for this width.
    dlg->setFixedWidth(484);  // the dialog is fixed-size; its layout scales with its width
    dlg->SetLayout(1);
    EXPECT_EQ(dlg->height(), 164);
    EXPECT_EQ(dlg->Button(536)->pos(), QPoint(234, 124));
    dlg->SetLayout(0);
    EXPECT_EQ(dlg->height(), 832);
    EXPECT_EQ(dlg->Button(537)->pos(), QPoint(350, 784));
}

TEST_F(SettingsDialog, CompleteInBothLanguages)
{
    for (const language& l : kLanguages) {
        use_language(l.package);
        // Made anew after the language is loaded, so that its texts come from that package.
        auto dlg = make();
        dlg->SetLayout(0);
        dlg->show();
        expect_complete(*dlg, std::string("settings ") + l.suffix);
        // The browser choices in the package's words.
        EXPECT_EQ(dlg->List(912)->itemText(0).toStdString(), GetDesktopString(CSettingsDlg::kSection, "BROWSER_0"));
        screenshot(*dlg, std::string("settings_") + l.suffix);
        // The compact layout is reached from the full one in the same window, so the picture also
        // shows what a switch between them leaves on screen.
        dlg->SetLayout(1);
        screenshot(*dlg, std::string("settings_compact_") + l.suffix);
    }
}
