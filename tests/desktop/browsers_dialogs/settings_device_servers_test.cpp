// The settings' device tests on sound servers the test starts, through the real audio-device library:
// a 48 kHz JACK server (its device "system"), a PulseAudio server reached through ALSA's default device
// (the tone playing at its null sink, a level from its sine source), and no device at all. The test's line says
// what runs or why nothing does, in both languages; a failure is never shown as running.

#include "agent_windows_fixture.h"
#include "support/command_output.h"
#include "support/sound_servers.h"

#include "desktop/browsers_dialogs/dialogs/AudioDeviceTester.h"
#include "desktop/browsers_dialogs/dialogs/CSettingsDlg.h"
#include "desktop/foundation/Environment.h"
#include "standins/sonvera/audio_device_test.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace agent_windows_test;
using sound_servers::jack_server;
using sound_servers::pulse_server;

namespace {

// How long the microphone test listens to the sine source.
constexpr auto kHeard = std::chrono::milliseconds(1500);

QString said(const char* key) { return QString::fromStdString(GetDesktopString(CSettingsDlg::kSection, key)); }

class DeviceTestOnServers : public windows_fixture {
protected:
    void SetUp() override
    {
        windows_fixture::SetUp();
        test_support::write_file(config(), "");
        CEnvironment::GetInstance().Load(config());
    }
    std::unique_ptr<CSettingsDlg> make()
    {
        CSettingsDlg::hooks h;
        h.message_box = [](const std::string&, const std::string&, int) { return 1; };
        auto dlg = std::make_unique<CSettingsDlg>(config(), std::make_shared<SonveraTester>(), h);
        dlg->SetLayout(0);
        dlg->show();
        return dlg;
    }
    static void choose(CSettingsDlg& dlg, const QString& device)
    {
        for (int list : {338, 344}) {
            const int at = dlg.List(list)->findText(device);
            ASSERT_GE(at, 0) << device.toStdString() << " is not listed";
            dlg.List(list)->setCurrentIndex(at);
        }
    }
    // The speaker test, then the microphone test, each seen running and stopped; the screenshot shows
    // the speaker test.
    void expect_both_run(CSettingsDlg& dlg, const QString& device, const std::string& shot)
    {
        dlg.OnTestSpeaker();
        EXPECT_EQ(dlg.TestLine()->text(), said("TEST_TONE_ON").arg(device));
        EXPECT_EQ(dlg.Button(906)->text(), said("STOP_TEST"));
        expect_complete(dlg, shot);
        screenshot(dlg, shot);
        dlg.OnTestSpeaker();
        dlg.OnTestMic();
        EXPECT_EQ(dlg.TestLine()->text(), said("TEST_HEARING_ON").arg(device, device));
        EXPECT_EQ(dlg.Button(905)->text(), said("STOP_TEST"));
    }

    // Servers of the test's own: JACK's default is a name of the test case's, the same each run (a
    // killed server's place in JACK's table goes to the next of its name), which no other case finds;
    // PulseAudio's is named in the fixture's runtime folder. Neither client library starts a server
    // of its own, nor finds the user's.
    const std::string jack_name =
        std::string("orvantel_settings_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string pulse_socket = "unix:" + (runtime() / "pulse" / "native").string();
    test_support::scoped_env jack_default_{"JACK_DEFAULT_SERVER", jack_name.c_str()};
    test_support::scoped_env jack_no_start_{"JACK_NO_START_SERVER", "1"};
    test_support::scoped_env home_{"HOME", dir_.path().c_str()};
    test_support::scoped_env pulse_server_{"PULSE_SERVER", pulse_socket.c_str()};
};

// Whether the server's null sink runs, playing a stream of ours that is not paused.
bool sink_plays()
{
    const std::string sinks = command_output("pactl list short sinks");
    const std::string streams = command_output("pactl list sink-inputs");
    return sinks.find("RUNNING") != std::string::npos && streams.find("Corked: no") != std::string::npos &&
           streams.find("ALSA plug-in") != std::string::npos;
}

}  // namespace

TEST_F(DeviceTestOnServers, OnA48kHzJackServerBothTestsRunOnItsDevice)
{
    if (!jack_server::installed()) GTEST_SKIP() << jack_server::kNotInstalled;
    jack_server server(jack_name);
    ASSERT_TRUE(server.start()) << "jackd did not start";
    for (const language& l : kLanguages) {
        use_language(l.package);
        auto dlg = make();
        choose(*dlg, "system");
        dlg->OnTestSpeaker();
        EXPECT_NE(command_output("jack_lsp -s " + jack_name).find("PortAudio"), std::string::npos)
            << "the tone is not on the server";
        dlg->OnTestSpeaker();
        expect_both_run(*dlg, "system", std::string("settings_test_jack_") + l.suffix);
    }
}

TEST_F(DeviceTestOnServers, OnAPulseAudioServerTheToneReachesTheSinkAndTheMicrophoneHasALevel)
{
    if (!pulse_server::installed())
        GTEST_SKIP() << "pulseaudio and its tools are not installed: scripts/bootstrap installs them";
    pulse_server server({true, runtime().string()});  // a sine source, in the fixture's runtime folder
    ASSERT_TRUE(server.start()) << test_support::read_file(server.log());
    command_output(std::string("pactl set-default-source ") + pulse_server::kSineSource);
    for (const language& l : kLanguages) {
        use_language(l.package);
        auto dlg = make();  // the default entries: ALSA's default device, which goes to the server
        if (dlg->List(344)->findText("pulse") < 0)
            GTEST_SKIP() << "ALSA has no pulse device: libasound2-plugins is not installed (scripts/bootstrap installs it)";
        expect_both_run(*dlg, "default", std::string("settings_test_pulse_") + l.suffix);
        dlg->OnTestMic();
    }
    auto dlg = make();
    dlg->OnTestSpeaker();
    EXPECT_TRUE(sink_plays()) << "the tone is not at the sink";
    dlg->OnTestSpeaker();
    dlg->OnTestMic();
    audioDeviceTest::GetTestAudioLevel();  // from now on
    std::this_thread::sleep_for(kHeard);
    EXPECT_GT(audioDeviceTest::GetTestAudioLevel(), 10) << "the sine source is not heard";
}

TEST_F(DeviceTestOnServers, WithNoDeviceTheLineSaysSoAndNothingRuns)
{
    std::error_code none;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", none))
        if (entry.path().filename().string().rfind("pcm", 0) == 0) GTEST_SKIP() << "this machine has a sound card";
    for (const language& l : kLanguages) {
        use_language(l.package);
        auto dlg = make();
        for (auto start : {&CSettingsDlg::OnTestSpeaker, &CSettingsDlg::OnTestMic}) {
            ((*dlg).*start)();
            EXPECT_EQ(dlg->TestLine()->text(), said("TEST_NO_DEVICE"));
            EXPECT_EQ(dlg->Button(905)->text(), said("BTN_CAPTUREAUDIO_TEST"));
            EXPECT_EQ(dlg->Button(906)->text(), said("BTN_RENDERAUDIO_TEST"));
        }
        expect_complete(*dlg, std::string("settings, no device ") + l.suffix);
        screenshot(*dlg, std::string("settings_test_no_device_") + l.suffix);
    }
}
