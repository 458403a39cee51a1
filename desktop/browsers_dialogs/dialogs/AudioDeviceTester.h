#pragma once
// What the settings window asks of the audio-device test library, so that the window can be tried
// without sound devices. SonveraTester forwards each call to the sonvera library. A test's start
// answers what it found: the device that runs, or why none does.

#include "standins/sonvera/audio_device_test.h"

#include <string>
#include <vector>

class AudioDeviceTester {
public:
    virtual ~AudioDeviceTester() = default;
    virtual void Init(const std::string& default_device, const std::string& default_comm_device) = 0;
    virtual void RecordDevices(std::vector<std::string>& names) = 0;
    virtual void PlayOutDevices(std::vector<std::string>& names) = 0;
    virtual audioDeviceTest::TestNote TestRecord(const std::string& speaker, const std::string& microphone) = 0;
    virtual audioDeviceTest::TestNote TestPlayOut(const std::string& speaker) = 0;
    virtual void Stop() = 0;
    virtual void Release() = 0;
};

class SonveraTester : public AudioDeviceTester {
public:
    void Init(const std::string& default_device, const std::string& default_comm_device) override;
    void RecordDevices(std::vector<std::string>& names) override;
    void PlayOutDevices(std::vector<std::string>& names) override;
    audioDeviceTest::TestNote TestRecord(const std::string& speaker, const std::string& microphone) override;
    audioDeviceTest::TestNote TestPlayOut(const std::string& speaker) override;
    void Stop() override;
    void Release() override;
};
