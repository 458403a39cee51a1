#include "tools/platform_sim/platform.h"

#include "service/protocol/conference_messages.h"
#include "service/protocol/msg_numbers.h"

#include <cmath>
#include <utility>

// Conferences an agent hosts: the user-state server takes the start, the ACD confirms it with the
// port of the gateway's mixer, and later reports a member leaving or the conference's end. The
// mixer answers the host's stream with the two other parties' voices mixed: the customer's tone and
// the second party's.

namespace platform_sim {

using namespace quorvex;

namespace {

constexpr uint16_t kMixerPortAfterGateway = 2;  // the mixer's port is the gateway's plus this
constexpr int kSecondPartyToneHz = 1000;
constexpr double kPartyAmplitude = 6000.0;
constexpr int kRate = 8000;
constexpr double kPi = 3.14159265358979323846;

// One second of both parties speaking at once; whole cycles of each tone, so the loop is seamless.
std::vector<int16_t> two_parties(int first_hz, int second_hz)
{
    std::vector<int16_t> samples(kRate);
    for (int i = 0; i < kRate; ++i) {
        const double t = static_cast<double>(i) / kRate;
        samples[i] = static_cast<int16_t>(kPartyAmplitude * (std::sin(2 * kPi * first_hz * t) +
                                                             std::sin(2 * kPi * second_hz * t)));
    }
    return samples;
}

}  // namespace

void platform::install_conference_answers()
{
    conference_mixer_ = std::make_unique<media_endpoint>("conference_mixer", gateway_->address(),
                                                         gateway_->port() + kMixerPortAfterGateway);
    // With no callers' tone the gateway echoes, and so does its mixer.
    conference_mixer_->set_tone(config_.gateway_tone_hz);
    if (config_.gateway_tone_hz != 0) conference_mixer_->set_voice(two_parties(config_.gateway_tone_hz, kSecondPartyToneHz));

    role& acd = get(roles::acd);
    role& user_state = get(roles::user_state);
    user_state.set_default_answer({Class_Client, Type_Client_ConferenceStart}, [this, &acd](const received_message& m) {
        auto conf = std::make_shared<SIPCCMsg_ACD_ConferenceStartConf>();
        if (const auto* request = m.as<SIPCCMsg_Client_ConferenceStart>()) {
            conf->firstName = request->firstName;
            conf->firstLineNo = request->firstLineNo;
            conf->thirdName = request->thirdName;
            conf->conferenceType = request->conferenceType;
            conf->managerid = request->managerid;
            conf->thePartyLineNo = request->firstName;
            conf->theOtherPartyLineNo = request->thirdName;
            const std::lock_guard<std::mutex> lock(mutex_);
            const std::string host = agent_at(m.from_ip, m.from_port);
            if (!host.empty())
                conferences_[host] = conference{request->firstLineNo, request->thirdName, request->conferenceType};
        }
        conf->bSucc = 1;
        conf->ConferencePort = conference_mixer_->port();
        return std::vector<outgoing>{{conf, &acd}};
    });

    // The host ends it for everyone: it is told to the user-state server and the ACD, which answer nothing.
    const answer_fn ended = [this](const received_message& m) {
        const std::lock_guard<std::mutex> lock(mutex_);
        conferences_.erase(agent_at(m.from_ip, m.from_port));
        return std::vector<outgoing>();
    };
    user_state.set_default_answer({Class_Client, Type_Client_ConferenceEnd}, ended);
    acd.set_default_answer({Class_Client, Type_Client_ConferenceEnd}, ended);
}

std::optional<platform::conference> platform::conference_of(const std::string& agent) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = conferences_.find(agent);
    if (found == conferences_.end()) return std::nullopt;
    return found->second;
}

bool platform::leave_conference(const std::string& agent, const std::string& member)
{
    const std::optional<conference> held = conference_of(agent);
    if (!held) return false;
    auto left = std::make_shared<SIPCCMsg_ACD_UserLeaveConference>();
    left->leaveUserName = member;
    left->initiateAgentName = agent;
    left->conferenceType = held->type;
    return push(roles::acd, agent, left);
}

bool platform::end_conference(const std::string& agent)
{
    std::optional<conference> held = conference_of(agent);
    if (!held) return false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        conferences_.erase(agent);
    }
    auto end = std::make_shared<SIPCCMsg_ACD_ConferenceEnd>();
    end->firstName = agent;
    end->firstLineNo = held->first;
    return push(roles::acd, agent, end);
}

}  // namespace platform_sim
