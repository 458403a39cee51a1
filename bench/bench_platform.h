#pragma once
// The simulated platform for a benchmark that runs the service: "bench" agents, on a loopback
// block of its own away from the test programs' blocks.

#include "tools/platform_sim/platform.h"

#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench_platform {

// prefix names the benchmark's own range ("127.250."); a gateway tone of 0 makes the gateway echo.
// Null when no block of the range is free.
inline std::unique_ptr<platform_sim::platform> open(const std::vector<std::string>& agent_ids, const std::string& prefix,
                                                    int gateway_tone_hz = 0)
{
    std::vector<platform_sim::agent_record> agents;
    for (const std::string& id : agent_ids) {
        platform_sim::agent_record agent;
        agent.corp = "bench";
        agent.agent = id;
        agent.password = "bench";
        agent.department = "Sales";
        agents.push_back(agent);
    }
    for (int block = 0; block < 20; ++block) {
        platform_sim::platform_config config;
        config.agents = agents;
        config.gateway_tone_hz = gateway_tone_hz;
        config.address_prefix = prefix + std::to_string(10 + block + (getpid() % 200)) + ".";
        try {
            return std::make_unique<platform_sim::platform>(config);
        } catch (const std::runtime_error&) {
        }
    }
    return nullptr;
}

inline std::unique_ptr<platform_sim::platform> open(const std::string& agent_id, const std::string& prefix,
                                                    int gateway_tone_hz = 0)
{
    return open(std::vector<std::string>{agent_id}, prefix, gateway_tone_hz);
}

}  // namespace bench_platform
