#pragma once
// The supervisors that the ACD announced for this agent, each with the address of its service. A
// listen-in, its stop, its ear talk and a supervisor's forced end are taken only from one of them:
// a live call's audio never goes to whoever merely asks.

#include "service/session/talking_agents.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex {

class announced_supervisors {
public:
    // One page of the ACD's announcement, a talking-agent list marked with the agent's account; the
    // pages up to the last one make the new list, which replaces the one before (an empty list
    // withdraws every supervisor).
    void add_page(const std::string& list, bool last, bool company_wide);
    // The announced supervisor of that name whose service sent from that address, else null.
    const talking_agent* find(const std::string& name, uint32_t ip, uint16_t port) const;
    void clear();

private:
    std::vector<std::string> pending_;
    std::vector<talking_agent> announced_;
};

}  // namespace quorvex
