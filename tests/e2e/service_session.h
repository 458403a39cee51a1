#pragma once
// The service program and its control, with the simulated platform in this process: what the
// process tests that log in and take calls start from.

#include "e2e/e2e_support.h"

#include "standins/corvane/commands.h"
#include "standins/corvane/link_text.h"
#include "tools/platform_sim/sim_test_support.h"

#include <chrono>
#include <memory>
#include <string>

namespace e2e {

struct service_session {
    sandbox box;
    std::unique_ptr<platform_sim::platform> sim;
    corvane::control c{nullptr};

    // One test agent; with a gateway tone of 0 the gateway echoes the agent's voice.
    explicit service_session(const char* name, int gateway_tone_hz = 0,
                             platform_sim::agent_record agent = sim_test::test_agent())
        : box(name)
    {
        platform_sim::platform_config config;
        config.agents = {std::move(agent)};
        config.gateway_tone_hz = gateway_tone_hz;
        sim = sim_test::open_platform(config);
    }
    // On a platform of that configuration.
    service_session(const char* name, const platform_sim::platform_config& config) : box(name)
    {
        sim = sim_test::open_platform(config);
    }

    bool start()
    {
        return c.open() && c.start_service(QUORVEX_PROGRAM, box.env()) && c.wait_for_heart_beats(1, kProcessWait) &&
               c.initialize();
    }
    bool command(const std::string& line)
    {
        std::string why;
        const auto call = corvane::command_call(line, why);
        return call && c.call(*call);
    }
    bool wait_event(const std::string& text, std::chrono::milliseconds limit = kProcessWait)
    {
        return c.wait_for_message([&](const corvane::link_message& m) { return corvane::describe(m) == text; }, limit);
    }
    bool wait_event_starting(const std::string& text, std::chrono::milliseconds limit = kProcessWait)
    {
        return c.wait_for_message(
            [&](const corvane::link_message& m) { return corvane::describe(m).rfind(text, 0) == 0; }, limit);
    }
    // The messages so far that start with `text`. The waits above match any message the service ever
    // sent: a step repeated in a later call waits past these with wait_next_event_starting.
    size_t events_starting(const std::string& text)
    {
        size_t seen = 0;
        c.wait_for_message(
            [&](const corvane::link_message& m) {
                if (corvane::describe(m).rfind(text, 0) == 0) ++seen;
                return false;
            },
            std::chrono::milliseconds(0));
        return seen;
    }
    bool wait_next_event_starting(const std::string& text, size_t seen, std::chrono::milliseconds limit = kProcessWait)
    {
        size_t matched = 0;
        return c.wait_for_message(
            [&](const corvane::link_message& m) { return corvane::describe(m).rfind(text, 0) == 0 && ++matched > seen; },
            limit);
    }
};

}  // namespace e2e
