#pragma once
// Calls on a sound server of the user's own, as a user meets them: the voice both ways judged by what
// is heard (the microphone's tone on the wire, the caller's tone at the speaker), RTP on the call's
// clock, and the server killed, stopped a while or restarted at each moment a call meets it. One
// server and one service serve a whole table of cases; the run happens in a child, as another user
// when the test runs as root, and returns the first failure as its exit status.

#include "e2e/sound_calls.h"

#include "support/child_processes.h"
#include "support/sound_servers.h"
#include "support/users.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// What a test reads from the server it runs: what reached the speaker, and the microphone fed.
class sound_rig {
public:
    virtual ~sound_rig() = default;
    virtual sound_servers::server& server() = 0;
    // Whether a steady tone is the microphone: the agent's voice can be looked for on the wire.
    virtual bool microphone_tone() const = 0;
    // Once a call's streams are on the server: the speaker listened to afresh, the microphone fed.
    virtual bool on_call() = 0;
    // What reached the speaker since on_call, and its rate.
    virtual std::vector<int16_t> speaker(int& rate) = 0;
};

enum run_outcome {
    kRunWell = 0,
    kServerDidNotStart,
    kServiceDidNotStart,
    kNoStreams,
    kNoEar,
    kCallerNotHeard,
    kAgentNotHeard,
    kTimestampsMoved,
    kBurst,
    kCallFailed,
    kNotSending,
    kHangUpHeld,
    kLoggedOut,
    kExitNotClean,
    kFalseLoss,
    kThreadsGrew,
    kMemoryGrew,
    kNoSoundProcess,
    kNotTold,
};

inline const char* describe_run(int status)
{
    switch (status) {
    case kRunWell: return "all well";
    case kServerDidNotStart: return "the sound server did not start";
    case kServiceDidNotStart: return "the service did not start or log in";
    case kNoStreams: return "the call's streams never appeared on the server";
    case kNoEar: return "the test could not listen at the speaker";
    case kCallerNotHeard: return "the caller's tone sent as RTP did not reach the speaker";
    case kAgentNotHeard: return "the microphone's tone did not reach the wire";
    case kTimestampsMoved: return "RTP timestamps moved more than a frame from real time";
    case kBurst: return "RTP came in a burst of more than 2 packets";
    case kCallFailed: return "the call was not delivered or answered";
    case kNotSending: return "the call stopped sending RTP";
    case kHangUpHeld: return "the hang-up did not return within a second";
    case kLoggedOut: return "the agent was not ready again: logged out, or the service ended";
    case kExitNotClean: return "the service did not exit with status 0";
    case kFalseLoss: return "a running server's device was taken for lost";
    case kThreadsGrew: return "the service kept more threads after a call than after the first";
    case kMemoryGrew: return "the service's memory grew over the calls";
    case kNoSoundProcess: return "the service ran no sound process in the call";
    case kNotTold: return "the agent was not told that the sound device stopped";
    default: return "the run hung or crashed";
    }
}

// Where a call meets the server's trouble.
enum class moment {
    mid_call,     // its streams run on the server
    inside_open,  // right at the answer, while the engine opens its device
    after_end,    // within 0.2 s after the hang-up returned
};

struct disruption {
    const char* name;
    moment when;
    int signal;                      // SIGKILL: killed and started again; SIGSTOP: stopped, then continued
    std::chrono::milliseconds held;  // how long a stopped server stays stopped
};

// Each trouble at each moment.
inline std::vector<disruption> every_disruption()
{
    using std::chrono::milliseconds;
    std::vector<disruption> all;
    for (const moment when : {moment::mid_call, moment::inside_open, moment::after_end}) {
        all.push_back({"killed and restarted", when, SIGKILL, milliseconds(0)});
        for (const int ms : {500, 1500, 5000}) all.push_back({"stopped", when, SIGSTOP, milliseconds(ms)});
    }
    return all;
}

inline const char* moment_name(moment m)
{
    switch (m) {
    case moment::mid_call: return "mid-call";
    case moment::inside_open: return "inside an open";
    case moment::after_end: return "after a call's end";
    }
    return "";
}

inline void print_lines_with(const std::string& text, const std::string& part)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos) std::printf("%s\n", line.c_str());
}

// The service's sound process; 0 when it has none.
inline pid_t sound_process_of(pid_t service)
{
    const std::vector<pid_t> found = child_processes::named(service, "Quorvex_sound");
    return found.empty() ? 0 : found.front();
}

class server_run {
public:
    server_run(sound_rig& rig, const char* name, const std::string& device) : rig_(rig), s_(name)
    {
        s_.choose_device(device);
    }

    // The service started beside the running server, logged in.
    int start()
    {
        if (!rig_.server().running() && !rig_.server().start()) return kServerDidNotStart;
        return s_.start_logged_in(rig_.server().env()) ? kRunWell : kServiceDidNotStart;
    }
    // The service started and logged in before the server: the next call uses it.
    int start_before_the_server()
    {
        if (!s_.start_logged_in(rig_.server().env())) return kServiceDidNotStart;
        return rig_.server().start() ? kRunWell : kServerDidNotStart;
    }

    // A call whose voice is heard both ways, its RTP on time; hung up, and the agent ready again.
    int call_with_voice()
    {
        const auto answered = std::chrono::steady_clock::now();
        if (!s_.answered_call()) return kCallFailed;
        if (!streams_appear()) return kNoStreams;
        if (!rig_.on_call()) return kNoEar;
        if (!caller_heard()) return kCallerNotHeard;
        if (rig_.microphone_tone() && !s_.agent_heard_on_the_wire()) return kAgentNotHeard;
        const int timing = rtp_on_time(answered);
        if (timing != kRunWell) return timing;
        return end_call();
    }

    // The trouble met at its moment; then the service lives, the hang-up returns at once, the agent
    // stays logged in, and the next call has voice on the server continued or started again.
    int meet(const disruption& d)
    {
        if (!s_.answered_call()) return kCallFailed;
        if (d.when == moment::inside_open) trouble(d);
        if (d.when == moment::mid_call) {
            if (!streams_appear()) return kNoStreams;
            trouble(d);
        }
        if (d.when != moment::after_end && !s_.keeps_sending()) return kNotSending;
        if (!s_.hung_up_at_once()) return kHangUpHeld;
        if (d.when == moment::after_end) trouble(d);
        if (!s_.ready_again()) return kLoggedOut;
        return call_with_voice();
    }

    // The service's sound process stopped, killed or crashed by `signal` mid-call: the call keeps
    // sending, the agent is told the sound device stopped, the hang-up returns at once, and the next
    // call has voice through a new sound process.
    int meet_sound_process_fault(int signal)
    {
        if (!s_.answered_call()) return kCallFailed;
        if (!streams_appear()) return kNoStreams;
        const size_t told = s_.events_starting(kSoundDeviceStopped);
        const pid_t sound = sound_process_of(s_.c.service_pid());
        if (sound <= 0) return kNoSoundProcess;
        const rlimit no_core{0, 0};
        ::prlimit(sound, RLIMIT_CORE, &no_core, nullptr);  // a crash leaves no core file behind
        ::kill(sound, signal);
        if (!s_.keeps_sending()) return kNotSending;
        if (!s_.wait_next_event_starting(kSoundDeviceStopped, told)) return kNotTold;
        if (!s_.hung_up_at_once()) return kHangUpHeld;
        if (!s_.ready_again()) return kLoggedOut;
        return call_with_voice();
    }

    int exit()
    {
        return s_.exits_cleanly() ? kRunWell : kExitNotClean;
    }

    sound_session& session() { return s_; }

private:
    bool streams_appear()
    {
        if (sound_servers::becomes_true([&] { return rig_.server().has_our_stream(); }, kCardRuns)) return true;
        print_lines_with(s_.box.log(), "sound");
        return false;
    }

    // Half a second of the caller's tone at the speaker.
    bool caller_heard()
    {
        int rate = 0, blocks = 0;
        size_t samples = 0;
        const bool heard = sound_servers::becomes_true(
            [&] {
                const std::vector<int16_t> speaker = rig_.speaker(rate);
                samples = speaker.size();
                blocks = rate > 0 ? blocks_with_tone(speaker, kCallerHz, rate) : 0;
                return blocks >= kHeardBlocks;
            },
            kProcessWait);
        if (!heard) {
            std::printf("the speaker: %zu samples at %d Hz, the caller's tone in %d blocks of 100 ms\n", samples, rate,
                        blocks);
            print_lines_with(s_.box.log(), "the sound device");
        }
        return heard;
    }

    // The call's RTP from its answer on, over at least two seconds.
    int rtp_on_time(std::chrono::steady_clock::time_point answered)
    {
        std::this_thread::sleep_until(answered + kRtpWindow);
        const rtp_timing t = timing_of(s_.sim->gateway().arrivals_since(answered));
        std::printf("RTP: timestamps %.3f s ahead, %.3f s behind real time; longest burst %d packets\n",
                    t.timestamps_ahead, t.timestamps_behind, t.longest_burst);
        std::fflush(stdout);
        if (t.timestamps_ahead > kFrame || t.timestamps_behind > kFrame) return kTimestampsMoved;
        return t.longest_burst > kLongestBurst ? kBurst : kRunWell;
    }

    int end_call()
    {
        if (!s_.hung_up_at_once()) return kHangUpHeld;
        return s_.ready_again() ? kRunWell : kLoggedOut;
    }

    void trouble(const disruption& d)
    {
        sound_servers::server& server = rig_.server();
        if (d.signal == SIGKILL) {
            server.stop(SIGKILL);
            server.start();  // a server that does not start shows in the next call
            return;
        }
        server.hang();
        std::this_thread::sleep_for(d.held);  // the trouble lasts that long: nothing to wait for
        server.resume();
    }

    static constexpr double kFrame = 0.020;
    static constexpr int kLongestBurst = 2;
    static constexpr auto kRtpWindow = std::chrono::seconds(3);

    sound_rig& rig_;
    sound_session s_;
};

// The cases of one server, in order; the first that fails names itself on standard output.
inline int run_cases(server_run& run, const std::vector<disruption>& disruptions)
{
    int outcome = run.start();
    if (outcome == kRunWell) outcome = run.call_with_voice();
    for (const disruption& d : disruptions) {
        if (outcome != kRunWell) break;
        outcome = run.meet(d);
        if (outcome != kRunWell)
            std::printf("failed: server %s %s (%lld ms)\n", d.name, moment_name(d.when),
                        static_cast<long long>(d.held.count()));
    }
    if (outcome == kRunWell) outcome = run.exit();
    std::fflush(stdout);
    return outcome;
}

// What the service holds after a call: its threads, and its resident memory in kB.
inline size_t threads_of(pid_t pid)
{
    std::error_code error;
    size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end; !error && it != end;
         it.increment(error))
        ++n;
    return n;
}

inline long resident_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Calls in a row on a server that stays up: each with voice, none with a loss, the service's threads
// back to the first call's count after each, its memory as after the first call but for kMemoryGrowthKb.
inline int calls_in_a_row(server_run& run, int calls)
{
    constexpr long kMemoryGrowthKb = 4096;
    constexpr auto kThreadsSettle = std::chrono::seconds(5);
    int outcome = run.start();
    if (outcome == kRunWell) outcome = run.call_with_voice();
    const pid_t service = run.session().c.service_pid();
    const size_t threads = threads_of(service);
    const long memory = resident_kb(service);
    int played = outcome == kRunWell ? 1 : 0;
    for (int call = 1; call < calls && outcome == kRunWell; ++call) {
        outcome = run.call_with_voice();
        if (outcome == kRunWell) ++played;
        if (outcome == kRunWell &&
            !sound_servers::becomes_true([&] { return threads_of(service) <= threads; }, kThreadsSettle))
            outcome = kThreadsGrew;
    }
    std::printf("%d calls of %d with voice: threads %zu after the first, %zu after the last; memory %ld kB, then %ld kB\n",
                played, calls, threads, threads_of(service), memory, resident_kb(service));
    if (outcome == kRunWell && resident_kb(service) - memory > kMemoryGrowthKb) outcome = kMemoryGrew;
    if (outcome == kRunWell && (run.session().events_starting(kSoundDeviceStopped) > 0 ||
                                run.session().box.log().find("the sound device stopped calling back") != std::string::npos)) {
        outcome = kFalseLoss;
        print_lines_with(run.session().box.log(), "the sound device");
    }
    if (outcome == kRunWell) outcome = run.exit();
    std::fflush(stdout);
    return outcome;
}

// How many calls a soak plays: a few in CI, ORVANTEL_SOAK_CALLS (100, say) on a developer's machine.
inline int soak_calls()
{
    constexpr int kCiCalls = 3;
    const char* asked = std::getenv("ORVANTEL_SOAK_CALLS");
    return asked && std::atoi(asked) > 0 ? std::atoi(asked) : kCiCalls;
}

// The run as the user tests run as: another user of the machine's when the test runs as root and
// that user may start the service, else the test's own.
inline uid_t run_as(uid_t other)
{
    const uid_t user = test_users::other_user(other);
    if (user == ::geteuid()) return user;
    const pid_t probe = test_users::start_as(user, [] { return ::access(QUORVEX_PROGRAM, X_OK) == 0 ? 0 : 1; });
    if (test_users::finish(probe) == 0) return user;
    std::printf("the service's program is not reachable by user %u: the run is the test's own user's\n", user);
    return ::geteuid();
}

inline int run_in_child(uid_t other, const std::function<int()>& body, unsigned seconds)
{
    return test_users::finish(test_users::start_as(run_as(other), [&] {
        const int outcome = body();
        std::fflush(stdout);
        return outcome;
    }, seconds));
}

}  // namespace e2e
