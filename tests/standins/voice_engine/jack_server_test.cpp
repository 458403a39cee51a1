// PortAudio's start as the service makes it, beside a real JACK server of the user's (jackd with its
// dummy driver), under the default name and another: the server's metadata database stays and its
// clients keep working. A killed server's leftovers do not keep the database from being cleaned. A
// call runs on the server's devices both ways, and files another user put at JACK's names are never
// opened. Run as other users where the test may, so that the servers meet none of the tests beside it.

#include "standins/voice_engine/sound_card/sound_library_notes.h"

#include "counting_transport.h"
#include "engine_fixture.h"
#include "support/sound_servers.h"
#include "support/users.h"

#include <gtest/gtest.h>

#include <portaudio.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kFramesFlow{20};
// Two seconds of 10 ms frames each way.
constexpr int kFlowingFrames = 200;
// Users of these tests' own when they run as root (jackd's files are named after the user).
constexpr uid_t kCallUser = test_users::kOtherUser - 10;
constexpr uid_t kStartUser = test_users::kOtherUser - 11;

// What went wrong in the child, by its exit status.
enum outcome {
    kAllWell = 0,
    kServerDidNotStart,
    kStartFailed,
    kDatabaseRemoved,
    kClientsBroken,
    kStaleDatabaseKept,
    kServerOfThatNameRuns,
    kNoJackDevice,
    kFramesDidNotFlow,
    kNotOnTheServer,
};

const char* describe(int status)
{
    switch (status) {
    case kAllWell: return "all well";
    case kServerDidNotStart: return "jackd did not start";
    case kStartFailed: return "PortAudio did not start";
    case kDatabaseRemoved: return "the running server's database was removed";
    case kClientsBroken: return "jack_lsp no longer lists the server's ports";
    case kStaleDatabaseKept: return "a killed server's database was kept";
    case kServerOfThatNameRuns: return "a server of that name runs already";
    case kNoJackDevice: return "the server's device \"system\" is not listed both ways";
    case kFramesDidNotFlow: return "frames did not flow both ways on the server's device";
    case kNotOnTheServer: return "jack_lsp does not list the engine's ports at the server";
    default: return "the child hung or failed";
    }
}

using sound_servers::jack_server;
using sound_servers::listens;

int sound_start()
{
    const int started = webrtc::voe::initialize_portaudio_into_log();
    if (started == paNoError) webrtc::voe::terminate_portaudio();
    return started;
}

// The sound start beside the running server keeps its database (a file of ours in it marks it); once
// the server is killed, the next start removes it.
int server_and_sound_start(jack_server& server, bool then_killed)
{
    if (listens(server.socket())) return kServerOfThatNameRuns;
    if (!server.start()) return kServerDidNotStart;
    const std::string mark = server.database() + "/orvantel_mark";
    std::ofstream(mark) << "kept";
    int outcome = kAllWell;
    if (sound_start() != paNoError) outcome = kStartFailed;
    else if (!fs::exists(mark)) outcome = kDatabaseRemoved;
    else if (!server.clients_work()) outcome = kClientsBroken;
    if (outcome != kAllWell || !then_killed) return outcome;
    server.stop(SIGKILL);  // its socket and database stay behind
    if (sound_start() != paNoError) outcome = kStartFailed;
    else if (fs::exists(mark)) outcome = kStaleDatabaseKept;
    // A new server of the name clears the killed one's leftovers, and its own at its end.
    server.start();
    return outcome;
}

TEST(JackServer, TheSoundStartKeepsARunningServersDatabaseAndCleansAKilledOnes)
{
    if (!jack_server::installed()) GTEST_SKIP() << jack_server::kNotInstalled;
    struct Case {
        const char* name;
        bool then_killed;
    };
    for (const Case& c : {Case{"default", false}, Case{"orvantel_killed", true}}) {
        SCOPED_TRACE(c.name);
        const pid_t child = test_users::start_as(test_users::other_user(), [&] {
            ::unsetenv("JACK_DEFAULT_SERVER");
            jack_server server(c.name);
            return server_and_sound_start(server, c.then_killed);
        }, 120);
        const int status = test_users::finish(child);
        EXPECT_EQ(status, kAllWell) << describe(status);
    }
}


// The index of the device named `name` in a list of `count` devices; -1 when none is.
int device_index(int count, const std::function<int(int, char*, char*)>& name_of, const std::string& name)
{
    for (int i = 0; i < count; ++i) {
        char text[128] = {}, guid[128] = {};
        if (name_of(i, text, guid) == 0 && name == text) return i;
    }
    return -1;
}

struct counting_playout : webrtc::VoEMediaProcess {
    std::atomic<int> frames{0};
    void Process(int, webrtc::ProcessingTypes, int16_t*, int, int, bool) override { ++frames; }
};

// A call's channel on the server's device "system", picked as the settings pick it: it sends what
// the capture gives and plays out, until frames have flowed both ways.
int call_on_server(const jack_server& server)
{
    webrtc::voe::choose_audio_device(webrtc::voe::device_choice::sound_card);
    voe_test::test_engine e;
    int inputs = 0, outputs = 0;
    e.hardware->GetNumOfRecordingDevices(inputs);
    e.hardware->GetNumOfPlayoutDevices(outputs);
    using namespace std::placeholders;
    const int input = device_index(inputs, std::bind(&webrtc::VoEHardware::GetRecordingDeviceName, e.hardware, _1, _2, _3), "system");
    const int output = device_index(outputs, std::bind(&webrtc::VoEHardware::GetPlayoutDeviceName, e.hardware, _1, _2, _3), "system");
    if (input < 0 || output < 0 || e.hardware->SetRecordingDevice(input) != 0 || e.hardware->SetPlayoutDevice(output) != 0)
        return kNoJackDevice;
    const int channel = e.base->CreateChannel();
    voe_test::counting_transport sent;
    counting_playout played;
    e.codec->SetSendCodec(channel, e.codec_entry(webrtc::kCodecEntryPcma, 160));
    e.network->RegisterExternalTransport(channel, sent);
    e.external_media->RegisterExternalMediaProcessing(channel, webrtc::kPlaybackPerChannel, played);
    e.base->StartSend(channel);
    e.base->StartPlayout(channel);
    // Each 20 ms packet is two capture frames.
    const auto end = std::chrono::steady_clock::now() + kFramesFlow;
    while ((sent.packets < kFlowingFrames / 2 || played.frames < kFlowingFrames) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int outcome = sent.packets >= kFlowingFrames / 2 && played.frames >= kFlowingFrames ? kAllWell : kFramesDidNotFlow;
    const std::string ports = server.ports();
    if (outcome == kAllWell && (ports.find("PortAudio") == std::string::npos)) outcome = kNotOnTheServer;
    e.base->StopPlayout(channel);
    e.base->StopSend(channel);
    e.external_media->DeRegisterExternalMediaProcessing(channel, webrtc::kPlaybackPerChannel);
    e.network->DeRegisterExternalTransport(channel);
    e.base->DeleteChannel(channel);
    return outcome;
}

TEST(JackServer, ACallRunsOnTheServersDeviceBothWays)
{
    if (!jack_server::installed()) GTEST_SKIP() << jack_server::kNotInstalled;
    // A server of its own name, which the user picks as JACK's default: the other tests' servers may
    // run as the same user when the tests do not run as root.
    const pid_t child = test_users::start_as(test_users::other_user(kCallUser), [] {
        jack_server server("orvantel_call");
        sound_servers::set_environment(server.env());
        if (listens(server.socket())) return int{kServerOfThatNameRuns};
        if (!server.start()) return int{kServerDidNotStart};
        const int outcome = call_on_server(server);
        server.let_go();  // the engine closes its card after it ended: the server ends after that
        return outcome;
    }, 120);
    const int status = test_users::finish(child);
    EXPECT_EQ(status, kAllWell) << describe(status);
}

// What another user put at a name of the JACK client library's, in the folder every user shares: the
// sound start goes on without JACK at once, and connects to nothing and writes nothing there.
TEST(JackServer, AnotherUsersFilesAtJacksNamesAreNeverOpened)
{
    if (!test_users::can_be_another_user()) GTEST_SKIP() << "only root can act as two users";
    const uid_t user = kStartUser;
    const std::string id = std::to_string(user);
    struct Case {
        const char* what;
        std::string path;
        bool socket;
    };
    for (const Case& c : {Case{"a mute socket at the server's name", "/dev/shm/jack_default_" + id + "_0", true},
                          Case{"a folder open to all at the database's name", "/dev/shm/jack_db-" + id, false}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(c.path);
        int mute = -1;
        if (c.socket) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, c.path.c_str(), sizeof address.sun_path - 1);
            mute = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ASSERT_EQ(::bind(mute, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(mute, 4), 0);  // it takes connections and never answers
            ASSERT_EQ(::chmod(c.path.c_str(), 0777), 0);
        } else {
            ASSERT_EQ(::mkdir(c.path.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(c.path.c_str(), 0777), 0);
        }
        ASSERT_EQ(::chown(c.path.c_str(), test_users::kOtherUser, test_users::kOtherUser), 0);
        const pid_t child = test_users::start_as(user, [] {
            ::unsetenv("JACK_DEFAULT_SERVER");
            return sound_start() == paNoError ? int{kAllWell} : int{kStartFailed};
        }, 30);
        EXPECT_EQ(test_users::finish(child), kAllWell) << "-1: the start hung";
        if (c.socket) {
            EXPECT_LT(::accept4(mute, nullptr, nullptr, SOCK_CLOEXEC), 0) << "the start connected to it";
            ::close(mute);
        } else {
            EXPECT_TRUE(fs::is_empty(c.path)) << "the start wrote into it";
        }
        fs::remove_all(c.path);
    }
}

}  // namespace
