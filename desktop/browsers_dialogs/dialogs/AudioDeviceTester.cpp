/*
 * Passes each call of the settings window straight to the audio-device test library and keeps no
 * state of its own. The two test starts turn the library's output parameter into a return value.
 */
#include "desktop/browsers_dialogs/dialogs/AudioDeviceTester.h"

#include "standins/sonvera/audio_device_test.h"

// The lists and the stop go on whatever the library answers; a test's start says what it found.
void SonveraTester::Init(const std::string& default_device, const std::string& default_comm_device)
{
    audioDeviceTest::InitAudioDeviceTest(default_device, default_comm_device);
}

void SonveraTester::RecordDevices(std::vector<std::string>& names) { audioDeviceTest::GetAudioRecordDeviceList(names); }

void SonveraTester::PlayOutDevices(std::vector<std::string>& names) { audioDeviceTest::GetAudioPlayOutDeviceList(names); }

audioDeviceTest::TestNote SonveraTester::TestRecord(const std::string& speaker, const std::string& microphone)
{
    // The library writes its finding through the pointer, and the caller gets the note by value,
    // so nothing here has to outlive the call.
    audioDeviceTest::TestNote note;
    audioDeviceTest::TestAudioRecordDevice(speaker, microphone, &note);
    return note;
}

audioDeviceTest::TestNote SonveraTester::TestPlayOut(const std::string& speaker)
{
    // Playing needs the speaker alone, so no microphone is passed as in the recording test.
    audioDeviceTest::TestNote note;
    audioDeviceTest::TestAudioPlayOutDevice(speaker, &note);
    return note;
}

void SonveraTester::Stop() { audioDeviceTest::StopTestAudioDevice(); }

void SonveraTester::Release() { audioDeviceTest::RelaseAudioDeviceTest(); }
