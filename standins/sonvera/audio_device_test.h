#pragma once
// The audio-device tests of the settings window, over PortAudio: the names of the capture and playback
// devices, a microphone test (what the microphone hears goes to the speaker) and a speaker test (a tone),
// each running until stopped. At most one test runs; every function answers 0 on success, -1 otherwise.
// A test opens its devices at their own rates (a JACK server takes only its own), converting between
// them as the voice engine does.
//
// The two default entries head both lists: the system's default device and the default device for calls
// (on this system the same device), under the names the caller gave at initialisation.

#include <string>
#include <vector>

namespace audioDeviceTest {

// What a test's start found, for the window to say.
struct TestNote {
    enum Outcome { kRunning, kNotStarted, kNoDevice, kRefused };
    Outcome outcome = kNotStarted;
    std::string device;   // the device that runs (microphone test: the microphone), or the one that refused
    std::string speaker;  // microphone test: the speaker that plays what it hears
    std::string detail;   // a refusal in the sound library's words
};

int InitAudioDeviceTest(const std::string& default_device, const std::string& default_comm_device);
// Replaces the list's contents by the devices' names, in display order.
int GetAudioRecordDeviceList(std::vector<std::string>& names);
int GetAudioPlayOutDeviceList(std::vector<std::string>& names);
// Names as the lists give them; an unknown name is the default device.
int TestAudioRecordDevice(const std::string& speaker, const std::string& microphone, TestNote* note = nullptr);
int TestAudioPlayOutDevice(const std::string& speaker, TestNote* note = nullptr);
// The microphone test's loudest sample since the last call, in percent of full scale; 0 when none runs.
int GetTestAudioLevel();
int StopTestAudioDevice();
int RelaseAudioDeviceTest();

}  // namespace audioDeviceTest
