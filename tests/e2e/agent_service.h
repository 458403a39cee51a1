#pragma once
// One service with its own data folder and its control, for tests that run several agents on one
// simulated platform: its microphone speaks a tone, and what it plays is kept in a file.

#include "e2e/e2e_support.h"
#include "e2e/heard_tones.h"

#include "standins/corvane/commands.h"
#include "standins/corvane/link_text.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace e2e {

struct agent_service {
    sandbox box;
    corvane::control c{nullptr};
    std::string microphone;
    std::string speaker;

    agent_service(const std::string& name, int microphone_hz)
        : box(name), microphone(microphone_tone(box.root(), microphone_hz)),
          speaker((box.root() / "speaker.wav").string())
    {
    }

    bool start()
    {
        std::vector<std::string> env = box.env();
        env.push_back("ORVANTEL_VIRTUAL_MICROPHONE=" + microphone);
        env.push_back("ORVANTEL_VIRTUAL_SPEAKER=" + speaker);
        return c.open() && c.start_service(QUORVEX_PROGRAM, env) && c.wait_for_heart_beats(1, kProcessWait) &&
               c.initialize();
    }
    bool command(const std::string& line)
    {
        std::string why;
        const auto call = corvane::command_call(line, why);
        return call && c.call(*call);
    }
    // The event's n-th arrival.
    bool wait_event(const std::string& text, int n = 1)
    {
        int seen = 0;
        return c.wait_for_message(
            [&](const corvane::link_message& m) { return corvane::describe(m) == text && ++seen == n; }, kProcessWait);
    }
    // An audio-loss report below half: the stream's far end is heard.
    bool wait_heard()
    {
        const std::string head = "event 14 eventidOnAudioLostRate: \"";
        return c.wait_for_message(
            [&](const corvane::link_message& m) {
                const std::string line = corvane::describe(m);
                return line.rfind(head, 0) == 0 && std::atof(line.c_str() + head.size()) < 50.0;
            },
            kProcessWait);
    }
    bool hears(int hz) const { return wait_for_tone(speaker, hz); }
    bool stop()
    {
        int status = -1;
        return command("exit") && c.wait_for_exit(kProcessWait, status);
    }
};

}  // namespace e2e
