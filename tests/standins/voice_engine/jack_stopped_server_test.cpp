// The user's own JACK server stopped (SIGSTOP, as a hung one), or any socket of the user's at the
// server's name that takes connections and never answers: PortAudio's start goes on without JACK
// within seconds, and the log says why.

#include "standins/voice_engine/sound_card/sound_library_notes.h"

#include "service/foundation/public/log_capture.h"
#include "support/sound_servers.h"
#include "support/users.h"

#include <gtest/gtest.h>

#include <portaudio.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

// The start asks each of the library's ways to JACK (its own and ALSA's JACK device) for a second at
// most; on a busy machine it may take a while longer.
constexpr std::chrono::seconds kStartBound{15};
// A user of this test's own when it runs as root (jackd's files are named after the user).
constexpr uid_t kStoppedUser = test_users::kOtherUser - 13;

enum outcome {
    kAllWell = 0,
    kNothingAtTheName,
    kStartFailed,
    kStartHeld,
    kNotLogged,
};

const char* describe(int status)
{
    switch (status) {
    case kAllWell: return "all well";
    case kNothingAtTheName: return "no server or socket could be put at the name";
    case kStartFailed: return "PortAudio did not start";
    case kStartHeld: return "the start took longer than its bound";
    case kNotLogged: return "the log does not say why JACK was not used";
    default: return "the child hung or failed";
    }
}

int start_beside(const std::string& socket)
{
    const log_capture log;
    const auto begun = std::chrono::steady_clock::now();
    const int started = webrtc::voe::initialize_portaudio_into_log();
    const auto took = std::chrono::steady_clock::now() - begun;
    if (started != paNoError) return kStartFailed;
    webrtc::voe::terminate_portaudio();
    if (took > kStartBound) return kStartHeld;
    const std::string why = "JACK is not used: " + socket + " takes connections but does not answer";
    return log.lines().find(why) != std::string::npos ? kAllWell : kNotLogged;
}

// A socket at path that takes connections and says nothing; -1 when none could be made.
int mute_socket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0)
        return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

TEST(JackStoppedServer, TheStartGoesOnWithoutJackAndSaysWhy)
{
    if (!sound_servers::jack_server::installed()) GTEST_SKIP() << sound_servers::jack_server::kNotInstalled;
    struct Case {
        const char* what;
        bool real_server;
    };
    for (const Case& c : {Case{"the user's jackd, stopped", true}, Case{"a mute socket of the user's", false}}) {
        SCOPED_TRACE(c.what);
        const pid_t child = test_users::start_as(test_users::other_user(kStoppedUser), [&] {
            sound_servers::jack_server server("orvantel_stopped");
            sound_servers::set_environment(server.env());
            if (sound_servers::listens(server.socket())) return int{kNothingAtTheName};
            if (!c.real_server) {
                ::unlink(server.socket().c_str());  // a dead server's of the case before, if any
                const int mute = mute_socket(server.socket());
                const int outcome = mute >= 0 ? start_beside(server.socket()) : kNothingAtTheName;
                ::close(mute);
                ::unlink(server.socket().c_str());
                return outcome;
            }
            if (!server.start()) return int{kNothingAtTheName};
            server.hang();
            return start_beside(server.socket());  // its end continues it
        }, 60);
        const int status = test_users::finish(child);
        EXPECT_EQ(status, kAllWell) << describe(status);
    }
}

}  // namespace
