#include "desktop/browsers_dialogs/dialogs/AudioDeviceTester.h"

#include "standins/sonvera/audio_device_test.h"

// The window goes on whatever the library answers: the results are not looked at.
void SonveraTester::Init(const std::string& default_device, const std::string& default_comm_device)
{
    audioDeviceTest::InitAudioDeviceTest(default_device, default_comm_device);
}

void SonveraTester::RecordDevices(std::vector<std::string>& names) { audioDeviceTest::GetAudioRecordDeviceList(names); }

void SonveraTester::PlayOutDevices(std::vector<std::string>& names) { audioDeviceTest::GetAudioPlayOutDeviceList(names); }

void SonveraTester::TestRecord(const std::string& speaker, const std::string& microphone)
{
    audioDeviceTest::TestAudioRecordDevice(speaker, microphone);
}

void SonveraTester::TestPlayOut(const std::string& speaker) { audioDeviceTest::TestAudioPlayOutDevice(speaker); }

void SonveraTester::Stop() { audioDeviceTest::StopTestAudioDevice(); }

void SonveraTester::Release() { audioDeviceTest::RelaseAudioDeviceTest(); }
