#include "tools/platform_sim/platform.h"

#include "service/protocol/conference_messages.h"
#include "service/protocol/msg_numbers.h"

#include <string>

// The ACD's side of supervisor monitoring: the talking agents with the address of each one's
// service, asked or pushed. The listen-in's own messages go straight between the two agents' services.

namespace platform_sim {

using namespace quorvex;

namespace {

constexpr uint8_t kLastPage = 1;

// "name(text),address,port": the address and port as decimal numbers of their network-order values.
std::string list_entry(const agent_session& s)
{
    return s.agent + "(" + s.agent + ")," + std::to_string(s.ip) + "," + std::to_string(s.port);
}

std::shared_ptr<SIPCCMsg_ACD_GetTalkingAgentConf> one_page(std::string list)
{
    auto page = std::make_shared<SIPCCMsg_ACD_GetTalkingAgentConf>();
    page->theList = std::move(list);
    page->bEnd = kLastPage;
    return page;
}

}  // namespace

void platform::install_monitoring_answers()
{
    get(roles::acd).set_default_answer({Class_Client, Type_Client_GetTalkingAgent}, [this](const received_message& m) {
        std::string list;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const std::string asker = agent_at(m.from_ip, m.from_port);
            for (const auto& [name, s] : sessions_) {
                if (name == asker || s.call_id.empty()) continue;
                list += (list.empty() ? "" : "|") + list_entry(s);
            }
        }
        std::vector<outgoing> out;
        out.push_back(outgoing{one_page(list), nullptr});
        return out;
    });
}

bool platform::announce_supervisors(const std::string& agent, const std::vector<std::string>& supervisors)
{
    std::string list;
    for (const std::string& name : supervisors) {
        const std::optional<agent_session> s = session(name);
        if (!s) return false;
        list += (list.empty() ? "" : "|") + list_entry(*s);
    }
    auto page = one_page(list);
    page->invokeID = agent;  // the agent it is meant for
    return push(roles::acd, agent, page);
}

}  // namespace platform_sim
