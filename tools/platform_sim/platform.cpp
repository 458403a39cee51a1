/*
 * Answers a telephone agent's client in the place of the login, ACD, user-state, gateway and relay
 * servers. open_roles gives each server a socket or endpoint, and the install methods register
 * default answers by request kind, which run when such a request arrives. The login answer records
 * which agent uses an address; the ACD sign-in opens the session that push, set_call and
 * on_agent_state work on. An agent who starts waiting sets off its scripted calls, through timer_,
 * up to deliver_call. mutex_ guards logins, sessions, calls and the id counter, and methods that
 * lock it must be called without it.
 */
#include "tools/platform_sim/platform.h"

#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/conference_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/heartbeat_messages.h"
#include "service/foundation/json_text.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/recording_messages.h"
#include "service/protocol/route_select_messages.h"
#include "service/protocol/switchover_messages.h"
#include "service/protocol/transmit_messages.h"
#include "tools/platform_sim/sim_messages.h"

#include <arpa/inet.h>
#include <json/json.h>

#include <memory>
#include <stdexcept>

namespace platform_sim {

namespace {

using namespace quorvex;

// Scripted calls are offered in this state alone: on_agent_state, deliver_when_ready and
// offer_scripted_call all compare with it.
constexpr int32_t kStateWaiting = 1;
// A state query that asks for this state or the next one is also given a new call id.
constexpr int32_t kStateDialing = 10;
constexpr int32_t kStateDialUnderHold = 11;
constexpr int32_t kPstnCalling = 3;       // the user-state server has started an outside call
constexpr int32_t kAgentRinging = 7;      // the ACD rings the called agent
constexpr const char* kGatewaySymbol = "gw-1";
constexpr const char* kGatewayPart = "1";
constexpr const char* kCodec = "G711";  // the codec the voice engine speaks
constexpr const char* kAreaInfo = "a|b|op=X|d|area=010|match=3";
constexpr const char* kAreaCode = "010";
// Stands between company and department in the login reply; delivered_call writes the same
// characters between the parts of uuiData.
constexpr const char* kCompanySeparator = "%^#";
constexpr const char* kUnknownAgent = "坐席账号不存在";  // no known code: the service shows it as it is
constexpr const char* kWrongPassword = "密码错误";
constexpr const char* kGrantedCallerNo = "01012345678";
constexpr const char* kRtpTransport = "udp/rtp";

template <class T>
std::shared_ptr<T> make() { return std::make_shared<T>(); }

// from names another role as the sender, as when the ACD answers a dial that went to the
// user-state server; null leaves it to the role that was asked.
template <class T>
std::vector<outgoing> reply(std::shared_ptr<T> message, role* from = nullptr)
{
    return {outgoing{std::move(message), from}};
}

// Scripted calls pass the codec of their script, dialled calls pass kCodec.
MediaInfoList media_list(const std::string& codec)
{
    MediaInfoList list;
    list.Add("p", kRtpTransport);
    list.Add("c", codec);
    return list;
}

// The trunk settings page; with the web check on, it names the dial-check service. A page that
// is not a JSON object is sent as it is.
std::string trunk_page(const login_settings& s, const std::string& check_url)
{
    // Without the check the text is returned unparsed, so its spacing and key order stay as
    // configured; with it, the page is written anew by the JSON writer.
    if (!s.dial_check) return s.trunk_settings;
    Json::Value page;
    const std::string& text = s.trunk_settings;
    if (!parse_json(text, page) || !page.isObject()) return text;
    page["corpCheckDialing"] = "1";
    page["checkDialingUrl"] = check_url;
    Json::StreamWriterBuilder writer;
    // An empty indentation makes the writer put the whole page on one line.
    writer["indentation"] = "";
    return Json::writeString(writer, page);
}

// Groups are written as id, bar, name: "5|Sales" gives "5". Without a bar, find returns npos and
// the whole text is the id; an agent without groups gives an empty string.
std::string first_skill_group_id(const agent_record& agent)
{
    if (agent.skill_groups.empty()) return std::string();
    const std::string& group = agent.skill_groups.front();
    return group.substr(0, group.find('|'));
}

}  // namespace

// calls_ is copied from config_ after the parameter was moved into it, so config_ must stay
// declared ahead of calls_ in the class. The copy can grow through deliver_when_ready while the
// configuration stays as given.
platform::platform(platform_config config) : config_(std::move(config)), calls_(config_.calls)
{
    // The roles must be open before the answers are installed: the install methods look them up
    // with get, which throws for a role that is not there, and some answers keep references to
    // them.
    open_roles();
    install_login_answers();
    install_switch_answers();
    install_acd_answers();
    install_call_answers();
    install_relay_answers();
    install_text_chat_answers();
    install_agent_call_answers();
    install_transfer_answers();
    install_monitoring_answers();
    install_conference_answers();
    install_extension_answers();
}

// All roles are closed in one pass before any is destroyed, because answers of one role hold
// references to others, such as the user-state server's to the ACD.
platform::~platform()
{
    // Receiving stops first: an answer in flight may still read the sessions or another role.
    for (auto& entry : roles_) entry.second->close();
}

std::string platform::address_of(const std::string& role_name) const
{
    const auto given = config_.addresses.find(role_name);
    if (given != config_.addresses.end()) return given->second;
    for (const role_place& place : role_places())
        if (role_name == place.role) return config_.address_prefix + std::to_string(place.host);
    // Reached when the name is neither configured nor in role_places.
    throw std::out_of_range("no such role: " + role_name);
}

// The web service's TCP port is taken first: unlike the UDP ports, which the sockets bind with
// address reuse, it cannot be shared, so an address block in use by another simulator is refused
// before any of its UDP ports is bound twice.
void platform::open_roles()
{
    for (const role_place& place : role_places()) {
        if (std::string(place.role) == roles::dial_check)
            dial_check_ = std::make_unique<dial_check_http>(address_of(place.role), place.port, config_.dial_check_code);
        // The monitor needs two ports, the centre's at the listed one and the server's at the
        // next, so the port above the listed one must be kept free at this address.
        if (std::string(place.role) == roles::monitor)
            monitor_ = std::make_unique<monitor_centre>(address_of(place.role), place.port, place.port + 1);
    }
    for (const role_place& place : role_places()) {
        const std::string name = place.role;
        const std::string address = address_of(name);
        // These two have their own objects from the loop above and get no entry in roles_; get
        // throws for them, so use dial_check_ and monitor_.
        if (name == roles::dial_check || name == roles::monitor) continue;
        // The gateway and the peer's media are endpoints instead of roles, so they too are reached
        // through their members and not through get.
        if (name == roles::gateway) {
            gateway_ = std::make_unique<media_endpoint>(name, address, place.port);
            gateway_->set_tone(config_.gateway_tone_hz);
        } else if (name == roles::peer_media) {
            peer_media_ = std::make_unique<media_endpoint>(name, address, place.port);
        } else {
            // The roles share timer_ with the delayed answers and the scripted calls of this
            // class.
            roles_[name] = std::make_unique<role>(name, address, place.port, timer_);
            roles_[name]->send_shortest_forms(config_.shortest_forms);
        }
    }
}

// Looks the message's class and type up among the kinds configured for the shortest form. The
// outside dial asks it before filling a field that the shortest form goes without.
bool platform::shortest(const SIPCCMessage& message) const
{
    return config_.shortest_forms.count({message.msgClass, message.msgType}) != 0;
}

// The role lives behind a pointer in roles_, so the returned reference stays good as long as its
// entry does. Answers capture such references and use them long after the install methods have
// returned.
role& platform::get(const std::string& name)
{
    const auto found = roles_.find(name);
    if (found == roles_.end()) throw std::out_of_range("no such role: " + name);
    return *found->second;
}

// Hands the same sink to the roles, the media endpoints, the dial check and the monitor. The
// pointers are used without a test, so all of these, conference_mixer_ included, must exist by the
// time this is called.
void platform::set_line_sink(line_sink sink)
{
    for (auto& entry : roles_) entry.second->set_line_sink(sink);
    gateway_->set_line_sink(sink);
    peer_media_->set_line_sink(sink);
    conference_mixer_->set_line_sink(sink);
    dial_check_->set_line_sink(sink);
    monitor_->set_line_sink(sink);
}

// The result points into config_.agents, so it holds only while that list is left unchanged; null
// means no such agent. The list is read without mutex_, which lets on_agent_state call the lookup
// by name while holding the lock.
const agent_record* platform::find_agent(const std::string& corp, const std::string& agent) const
{
    for (const agent_record& record : config_.agents)
        if (record.corp == corp && record.agent == agent) return &record;
    return nullptr;
}

// Without a company the first record of that name wins, so an agent name used in two companies
// finds the one listed first.
const agent_record* platform::find_agent(const std::string& agent) const
{
    for (const agent_record& record : config_.agents)
        if (record.agent == agent) return &record;
    return nullptr;
}

// The login server tells its agents apart by the address their login came from.
login_settings platform::settings_of(const received_message& request) const
{
    // Only the name is copied out under the lock; the record is looked up after it is released.
    std::string agent;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = logins_.find({request.from_ip, request.from_port});
        if (found != logins_.end()) agent = found->second;
    }
    // When no record matches, default settings are returned, so a request from an address that has
    // not logged in is still answered.
    const agent_record* record = find_agent(agent);
    return record ? record->login : login_settings();
}

// One counter serves all prefixes, so ids differ in their number too: after "trans-7" come
// "call-8" and "line-9". It locks mutex_, so callers must not hold it.
std::string platform::next_id(const char* prefix)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return prefix + std::to_string(++counter_);
}

// Returns a copy, which the caller can read after the lock is released; it is a snapshot and does
// not follow later changes of the session.
std::optional<agent_session> platform::session(const std::string& agent) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sessions_.find(agent);
    if (found == sessions_.end()) return std::nullopt;
    return found->second;
}

// Sends to the address the agent signed in from at the ACD, whatever role does the sending. An
// agent without a session makes it return false before the role is looked up.
bool platform::push(const std::string& role_name, const std::string& agent, std::shared_ptr<SIPCCMessage> message)
{
    const std::optional<agent_session> target = session(agent);
    return target && get(role_name).send(message, target->ip, target->port);
}

// ---- login: redirect and login servers ----------------------------------------------------------

void platform::install_login_answers()
{
    role& login = get(roles::login);
    role& register_server = get(roles::register_server);
    // The search is answered with the login server's address, which leads the client from the
    // redirect server to the login server.
    const answer_fn search_platform = [&login](const received_message&) {
        auto conf = make<SIPCCMsg_Redirect_SearchPlatformConf>();
        conf->platformIP = login.address();
        return reply(conf);
    };
    const answer_fn get_service = [&register_server](const received_message&) {
        auto conf = make<SIPCCMsg_Redirect_GetServiceConf>();
        conf->serviceList = "51,register," + register_server.address() + "," + std::to_string(register_server.port());
        return reply(conf);
    };
    // Both redirect roles share the same answers, so a client gets the same result whichever it
    // asks.
    for (const char* name : {roles::redirect, roles::redirect_alt}) {
        get(name).set_default_answer({Class_Redirect, Type_Redirect_SearchPlatform}, search_platform);
        get(name).set_default_answer({Class_Redirect, Type_Redirect_GetService}, get_service);
    }

    login.set_default_answer({Class_Client, Type_Client_UserLogin}, [this](const received_message& m) {
        const auto* request = m.as<SIPCCMsg_Client_UserLogin>();
        // The desktop logs in without a company: the agent's name alone finds it then.
        const agent_record* agent = !request                   ? nullptr
                                    : request->corpInfo.empty() ? find_agent(request->userName.value_or(""))
                                                                : find_agent(request->corpInfo, request->userName.value_or(""));
        // An unreadable request leaves agent null, so the test of agent must come first: it keeps
        // both request and agent from being dereferenced when null.
        if (!agent || request->token != agent->password) {
            auto failed = make<SIPCCMsg_Login_UserLoginFailed>();
            // The cause tells a known agent with a wrong password from an agent that was not
            // found.
            failed->failedCause = agent ? kWrongPassword : kUnknownAgent;
            return reply(failed);
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // Later requests to the login server are matched to the agent by this address and
            // port, through settings_of. A new login from the same address replaces the entry.
            logins_[{m.from_ip, m.from_port}] = agent->agent;
        }
        const login_settings& s = agent->login;
        auto succ = make<SIPCCMsg_Login_UserLoginSucc>();
        // Company "acme" and department "sales" give "acme%^#sales|", with the bar closing the
        // entry.
        succ->departmentInfo = agent->corp + kCompanySeparator + agent->department + "|";
        succ->acdServerIP = get(roles::acd).ip();
        succ->uStateServerIP = get(roles::user_state).ip();
        succ->gwMgrServerIP = get(roles::gateway_manager).ip();
        succ->textChatServerIP = get(roles::text_chat).ip();
        succ->dataCenterServerIP = get(roles::data_center).ip();
        succ->guideServerIP = get(roles::guide).ip();
        // Optional servers are filled in when their setting is on; otherwise the fields keep the
        // message's defaults.
        if (s.data_trans) {
            succ->transSererIp = get(roles::data_trans).ip();
            // Port fields sent beside a binary address are in network order: on a little-endian
            // machine port 7000, 0x1B58, is stored as 0x581B, which reads as 22555.
            succ->transServerPort = htons(get(roles::data_trans).port());
        }
        if (s.register_in_login_reply) {
            succ->RegisterServerA_Ip = get(roles::register_server).ip();
            succ->RegisterServerA_Port = htons(get(roles::register_server).port());
        }
        succ->callerNoForSend = s.caller_no;
        succ->agentID = agent->agent;
        succ->agentName_Return = agent->agent;
        succ->managerID = s.manager_id;
        succ->nickName = agent->nick_name;
        succ->remindTalkTime = s.remind_talk_time;
        succ->remindProcessTime = s.remind_process_time;
        succ->bHidePhone = s.hide_phone;
        succ->user_role = s.user_role;
        succ->bClientNeedUpdate = s.client_need_update;
        succ->bOutDialOpenURL = s.out_dial_open_url;
        succ->iLoginSuccMode = agent->login_succ_mode;
        succ->SkillGroupID = first_skill_group_id(*agent);
        return reply(succ);
    });

    login.set_default_answer({Class_Client, Type_Client_NotifyAgentLogin}, [this](const received_message& m) {
        // The settings come from the agent who logged in from this address, so the login has to
        // precede this request for the agent's own settings to apply.
        const login_settings s = settings_of(m);
        auto conf = make<SIPCCMsg_Login_NotifyAgentLoginConf>();
        // The record server and the manager's relay are given as address text with the port in
        // host order. The route selector and the collector below use the binary address and a
        // network-order port, so the two forms must not be mixed.
        if (s.record_server) {
            conf->strAgentRecServerIP = get(roles::record).address();
            conf->agentRecServerPort = get(roles::record).port();
        }
        conf->managerTransIP = get(roles::transmit_relay).address();
        conf->managerTransPort = get(roles::transmit_relay).port();
        conf->CanConference = s.can_conference ? 1 : 0;
        conf->HaveHBtoHBServer = s.heart_beat_server ? 1 : 0;
        if (s.route_select) {
            conf->RouteSelectIp = get(roles::route_select).ip();
            conf->RouteSelectPort = htons(get(roles::route_select).port());
        }
        if (s.collect_net_info) {
            conf->CaptureNetInfoDataCollectIP = get(roles::collector).ip();
            conf->CaptureNetInfoDataCollectPort = htons(get(roles::collector).port());
            // The flag goes out together with the collector's address and port, so a client told
            // to collect also knows where to send.
            conf->needCollectNetInfo = 1;
        }
        conf->the2ndDomainName = s.second_domain_name;
        conf->RegisterServerAdd = s.register_server_add;
        conf->allowTXTCall = s.allow_text_call;
        return reply(conf);
    });

    login.set_default_answer({Class_Client, Type_Client_GetParkReasons}, [this](const received_message& m) {
        auto conf = make<SIPCCMsg_Login_GetParkReasonsConf>();
        // Park reasons belong to the agent's login settings and are found by the sender's address,
        // like the function id below.
        conf->parkReasons = settings_of(m).park_reasons;
        return reply(conf);
    });

    login.set_default_answer({Class_Client, Type_Client_QueryIncrementFunc}, [this](const received_message& m) {
        auto conf = make<SIPCCMsg_Login_QueryIncrementFuncConf>();
        conf->funcID = settings_of(m).func_id;
        return reply(conf);
    });

    // The pages carry their count and, on the last, the last-page flag.
    login.set_default_answer({Class_Client, Type_Client_NotifyAgentLogin2}, [this](const received_message& m) {
        const login_settings s = settings_of(m);
        // Configured pages are sent as they are, without the dial-check fields. With none
        // configured a single page is built, so texts holds at least one entry and the client gets
        // a last page.
        const std::vector<std::string> texts =
            s.trunk_pages.empty() ? std::vector<std::string>{trunk_page(s, dial_check_->url())} : s.trunk_pages;
        std::vector<outgoing> pages;
        for (size_t i = 0; i < texts.size(); ++i) {
            auto page = make<SIPCCMsg_Login_NotifyAgentLogin2Conf>();
            page->serviceList = texts[i];
            page->extraValue1 = static_cast<int32_t>(texts.size());
            // With three texts i runs 0, 1, 2 and i + 1 equals 3 on the third alone, so the flags
            // are 0, 0, 1.
            page->extraFlag1 = i + 1 == texts.size() ? 1 : 0;
            pages.push_back(outgoing{page, nullptr});
        }
        return pages;
    });
}

// ---- register and heart-beat servers ------------------------------------------------------------

void platform::install_switch_answers()
{
    get(roles::register_server)
        .set_default_answer({Class_OneKeySwitch, Type_OneKeySwitch_GetService}, [this](const received_message&) {
            // Server kinds of the register server's list: user state, gateway manager, area code, data center.
            const std::vector<std::pair<int32_t, const char*>> kinds = {
                {3, roles::user_state}, {4, roles::gateway_manager}, {15, roles::area_code}, {11, roles::data_center}};
            std::vector<listed_service> services;
            int32_t id = 0;
            for (const auto& kind : kinds) {
                listed_service service;
                service.type = kind.first;
                // Ids count from 1 in the order of kinds, so the user-state server gets 1 and the
                // data center 4.
                service.id = ++id;
                service.ip = get(kind.second).ip();
                service.port = htons(get(kind.second).port());
                services.push_back(service);
            }
            auto conf = make<SIPCCMsg_OneKeySwitch_GetServiceConf>();
            conf->InvokeId = "1";
            conf->serviceInfoList = register_service_list(services);
            return reply(conf);
        });
    get(roles::register_server)
        .set_default_answer({Class_OneKeySwitch, Type_OneKeySwitch_GetHeartBeat}, [this](const received_message& m) {
            auto conf = make<SIPCCMsg_OneKeySwitch_GetHeartBeatConf>();
            // Invoke id and service type are echoed so the client can match the answer to its
            // request; an unreadable request still gets the heart-beat server's address.
            if (const auto* request = m.as<SIPCCMsg_OneKeySwitch_GetHeartBeat>()) {
                conf->InvokeId = request->InvokeId;
                conf->ServiceType = request->ServiceType;
            }
            conf->HeartBeatServerIP = get(roles::heart_beat).ip();
            conf->HeartBeatServerPort = htons(get(roles::heart_beat).port());
            conf->HeartBeatServerID = 1;
            return reply(conf);
        });
    get(roles::heart_beat)
        .set_default_answer({Class_OneKeySwitch, Type_OneKeySwitch_ClientHeartBeat},
                            [](const received_message&) { return reply(make<SIPCCMsg_OneKeySwitch_ClientHeartBeatConf>()); });
}

// ---- ACD: sign-in, heart beat, state, queue -----------------------------------------------------

void platform::install_acd_answers()
{
    role& acd = get(roles::acd);
    acd.set_default_answer({Class_Client, Type_Client_AgentLogin}, [this](const received_message& m) {
        const auto* request = m.as<SIPCCMsg_Client_AgentLogin>();
        // The ACD request is looked up by agent name alone, and no password is compared here; that
        // happens at the login server.
        const agent_record* agent = request ? find_agent(request->agentID.value_or("")) : nullptr;
        if (!agent) {
            auto failed = make<SIPCCMsg_ACD_AgentLoginFailed>();
            failed->agentId = request ? request->agentID.value_or("") : std::string();
            // An empty agent id, which an unreadable request also yields, has a cause of its own;
            // a name that is not found gets the unknown-agent cause.
            failed->failedCause = failed->agentId.empty() ? "AgentID为空" : kUnknownAgent;
            return reply(failed);
        }
        // A mode of 1 or more in the request decides the starting state, anything lower falls back
        // to the agent's record: 2 gives 2, while 0 gives the configured mode.
        const int32_t state = request->iLoginSuccMode >= 1 ? request->iLoginSuccMode : agent->login_succ_mode;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // A fresh session replaces an earlier one, which clears its call and party and moves
            // later pushes to the new address.
            agent_session signed_in;
            signed_in.agent = agent->agent;
            signed_in.ip = m.from_ip;
            signed_in.port = m.from_port;
            sessions_[agent->agent] = signed_in;
        }
        auto succ = make<SIPCCMsg_ACD_AgentLoginSucc>();
        succ->bAgentExist = '1';
        succ->agentId = agent->agent;
        succ->iLoginSuccMode = state;
        succ->handleId = "h-" + agent->agent;
        succ->deptNickname = agent->department;
        // Comes after the block above, because it locks mutex_ itself and ignores an agent without
        // a session. If the agent signs in waiting, this already schedules its scripted calls.
        on_agent_state(agent->agent, state);
        return reply(succ);
    });

    acd.set_default_answer({Class_HeartBeat, Type_HeartBeat},
                           [](const received_message&) { return reply(make<SIPCCMsg_HeartBeatResponse>()); });

    acd.set_default_answer({Class_Client, Type_Client_GetCallingQueueInfo}, [](const received_message&) {
        auto info = make<SIPCCMsg_ACD_CallingQueueInfo>();
        info->agentNumInTheDepartment = 1;
        return reply(info);
    });

    acd.set_default_answer({Class_Client, Type_Client_AgentQueryState}, [this](const received_message& m) {
        const auto* request = m.as<SIPCCMsg_Client_AgentQueryState>();
        auto conf = make<SIPCCMsg_ACD_AgentQueryStateConf>();
        if (!request) return reply(conf);  // bQuerySucess 0: the state could not be read
        // The requested state is granted and echoed without being checked against the current one.
        conf->agentState = request->agentState;
        conf->bQuerySucess = true;
        conf->callTransID = next_id("trans-");
        conf->handleId = "h-" + request->agentID.value_or("");
        // A dialling state gets its call id here, before a number is dialled. The id is kept in
        // the session with an empty party; the party follows when the outside dial names a line.
        if (request->agentState == kStateDialing || request->agentState == kStateDialUnderHold) {
            conf->additionalInfo = next_id("call-");
            set_call(request->agentID.value_or(""), conf->additionalInfo.value_or(""), std::string());
        }
        // Records the new state, tells the monitor, and offers scripted calls if the agent is now
        // waiting; for an agent without a session it does nothing.
        on_agent_state(request->agentID.value_or(""), request->agentState);
        return reply(conf);
    });

    acd.set_default_answer({Class_Client, Type_Client_AgentLogout}, [this](const received_message& m) {
        if (const auto* request = m.as<SIPCCMsg_Client_AgentLogout>()) {
            const std::lock_guard<std::mutex> lock(mutex_);
            // Without the session, pushes to this agent return false, and a scripted call whose
            // delay is still running goes back to the undelivered ones. The login entry in logins_
            // stays.
            sessions_.erase(request->agentID.value_or(""));
        }
        // An empty list means that the logout gets no answer.
        return std::vector<outgoing>();
    });
}

// Scripted calls are offered when their agent becomes ready, each once; like an ACD, the platform
// offers a call only to an agent still waiting when its delay ends, else at the next ready.
void platform::on_agent_state(const std::string& agent, int32_t state)
{
    // Filled under the lock and used after it: the timer's callback locks mutex_ itself, so the
    // calls are scheduled with the lock released.
    std::vector<std::pair<size_t, std::chrono::milliseconds>> due;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = sessions_.find(agent);
        if (found == sessions_.end()) return;
        found->second.state = state;
        // This takes the monitor's lock while mutex_ is held. Code that runs under the monitor's
        // lock, its line sink included, must therefore not call into a method that takes mutex_,
        // or the two can deadlock.
        if (const agent_record* record = find_agent(agent)) monitor_->agent_state(record->corp, agent, state);
        if (state != kStateWaiting) return;
        due = due_calls(agent);
    }
    offer_later(due);
}

// The caller must hold mutex_. It returns indexes and not references, because deliver_when_ready
// may add to calls_ while a delay is running.
std::vector<std::pair<size_t, std::chrono::milliseconds>> platform::due_calls(const std::string& agent)
{
    std::vector<std::pair<size_t, std::chrono::milliseconds>> due;
    for (size_t i = 0; i < calls_.size(); ++i) {
        if (calls_[i].agent != agent || delivered_[i]) continue;
        // Marked when scheduled, not when sent, so a second ready during the delay does not
        // schedule the call again. offer_scripted_call takes the mark back if the agent is no
        // longer waiting.
        delivered_[i] = true;
        due.emplace_back(i, calls_[i].after_ready);
    }
    return due;
}

// Adds a call to the script at run time. An agent already waiting will not report ready again by
// itself, so the call is scheduled here; otherwise on_agent_state picks it up later.
void platform::deliver_when_ready(const scripted_call& call)
{
    std::vector<std::pair<size_t, std::chrono::milliseconds>> due;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
        const auto found = sessions_.find(call.agent);
        // due_calls also returns older calls of this agent that were put back as undelivered, so
        // they are scheduled along with the new one.
        if (found != sessions_.end() && found->second.state == kStateWaiting) due = due_calls(call.agent);
    }
    offer_later(due);
}

void platform::offer_later(const std::vector<std::pair<size_t, std::chrono::milliseconds>>& due)
{
    // The delays all count from now and not from one another: calls with 100 and 300 ms fire 100
    // and 300 ms from here. The index is copied into the callback, which runs after this loop has
    // ended.
    for (const auto& [index, delay] : due) timer_.after(delay, [this, i = index] { offer_scripted_call(i); });
}

void platform::offer_scripted_call(size_t index)
{
    scripted_call call;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Copied, because deliver_call takes mutex_ again and must run after the lock is released,
        // when calls_ may change.
        call = calls_[index];
        const auto found = sessions_.find(call.agent);
        if (found == sessions_.end() || found->second.state != kStateWaiting) {
            // Makes the call due again at the agent's next change to waiting.
            delivered_[index] = false;
            return;
        }
    }
    deliver_call(call);
}

std::shared_ptr<SIPCCMsg_ACD_CallDelivered> platform::delivered_call(const scripted_call& call)
{
    auto delivered = make<SIPCCMsg_ACD_CallDelivered>();
    // The same split as first_skill_group_id: "5|Sales" gives id "5" and, below, name "Sales";
    // without a bar the whole text is the id and the name stays empty.
    const std::string skill_id = call.skill_group.substr(0, call.skill_group.find('|'));
    const size_t bar = call.skill_group.find('|');
    delivered->callID = next_id("call-");
    delivered->callerName = call.caller;
    delivered->callerType = call.caller_type;
    // Caller 100 and called 200 give "100%^#200%^#priv%^#0".
    delivered->uuiData = call.caller + "%^#" + call.called + "%^#priv%^#0";
    // The audio, RTP and user-line addresses all name the gateway endpoint, so the client's sound
    // for this call goes to one socket.
    delivered->audioIP = gateway_->ip();
    delivered->audioPort = htons(gateway_->port());
    delivered->lanIP = gateway_->ip();
    delivered->gwPartNo = kGatewayPart;
    // A new id for the outside line; deliver_call stores it as the session's party, which
    // release_call later reports as the released one.
    delivered->userLineNo = next_id("line-");
    delivered->userLineIP = gateway_->ip();
    delivered->userLinePort = htons(gateway_->port());
    delivered->comSymbol = kGatewaySymbol;
    delivered->originalData = call.original_data;
    delivered->SkillGroupID = skill_id;
    delivered->SkillGroupName = bar == std::string::npos ? std::string() : call.skill_group.substr(bar + 1);
    delivered->mediaInfo = media_list(call.codec);
    delivered->audioRtpPort = htons(gateway_->port());
    delivered->talkType = call.talk_type;
    return delivered;
}

// Returns false when the agent is not signed in or the push fails. The message is built before the
// session is checked, so its two ids are used up either way.
bool platform::deliver_call(const scripted_call& call)
{
    const std::shared_ptr<SIPCCMsg_ACD_CallDelivered> delivered = delivered_call(call);
    if (!session(call.agent)) return false;
    // The call is stored before the message goes out, so an answer or hang-up that follows at once
    // finds it in the session.
    set_call(call.agent, delivered->callID.value_or(""), delivered->userLineNo);
    return push(roles::acd, call.agent, delivered);
}

bool platform::release_call(const std::string& agent)
{
    const std::optional<agent_session> current = session(agent);
    if (!current) return false;
    auto released = make<SIPCCMsg_ACD_CallReleased>();
    // The party is the one last stored by set_call: the line of a delivered or dialled call.
    released->releasedParty = current->party;
    return push(roles::acd, agent, released);
}

// Call id and party change together under one lock, so session cannot return the id of one call
// with the party of another. An agent without a session is ignored.
void platform::set_call(const std::string& agent, const std::string& call_id, const std::string& party)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sessions_.find(agent);
    if (found == sessions_.end()) return;
    found->second.call_id = call_id;
    found->second.party = party;
}

// ---- calls: answer, dial, hang up, transfer, conference -----------------------------------------

void platform::install_call_answers()
{
    role& acd = get(roles::acd);
    role& user_state = get(roles::user_state);

    user_state.set_default_answer({Class_Client, Type_Client_AgentAnswerCall}, [](const received_message& m) {
        auto established = make<SIPCCMsg_UState_CallEstablished>();
        // The other party is echoed from the request; an unreadable one is still confirmed, with
        // the field at its default.
        if (const auto* request = m.as<SIPCCMsg_Client_AgentAnswerCall>()) established->theOtherParty = request->theOtherParty;
        return reply(established);
    });

    // Makes the hang-up answer for either server, which differ in message type and in the field
    // that holds the party. The party comes from the request, not from the session.
    const auto hang_up = [](bool at_acd) {
        return [at_acd](const received_message& m) -> std::vector<outgoing> {
            const auto* request = m.as<SIPCCMsg_Client_AgentHangupCall>();
            const std::string party = request ? request->theOtherParty.value_or("") : std::string();
            if (at_acd) {
                auto released = make<SIPCCMsg_ACD_CallReleased>();
                released->releasedParty = party;
                return reply(released);
            }
            auto released = make<SIPCCMsg_UState_CallReleased>();
            released->theOtherParty = party;
            return reply(released);
        };
    };
    user_state.set_default_answer({Class_Client, Type_Client_AgentHangupCall}, hang_up(false));
    // hang_up is captured by value, since this answer runs after the install method has returned.
    // The agent call's own handling comes first, then the common answer.
    acd.set_default_answer({Class_Client, Type_Client_AgentHangupCall}, [this, hang_up](const received_message& m) {
        agent_call_hung_up(m);
        return hang_up(true)(m);
    });

    // An outside dial: the user-state server confirms, the ACD names the gateway line.
    user_state.set_default_answer({Class_Client, Type_Client_AgentMakeCall}, [this, &acd](const received_message& m) {
        auto calling = make<SIPCCMsg_UState_AgentMakeCallConf>();
        calling->callingState = kPstnCalling;
        auto line = make<SIPCCMsg_ACD_CallUserConf>();
        line->bCallFailed = 0;
        // The new line id serves as the session's party too, so release_call can name the line
        // later.
        line->userName = next_id("line-");
        line->audioIP = gateway_->ip();
        line->audioPort = htons(gateway_->port());
        line->lanIP = gateway_->ip();
        if (const auto* request = m.as<SIPCCMsg_Client_AgentMakeCall>()) {
            // The shortest form of this message goes without the invoke id, so it stays unset when
            // that form is configured.
            if (!shortest(*line)) line->invokeID = request->callID.value_or("");
            set_call(request->agentID.value_or(""), request->callID.value_or(""), line->userName.value_or(""));
        }
        // Two answers to one request: the first from the user-state server that was asked, the
        // second from the ACD.
        return std::vector<outgoing>{{calling, nullptr}, {line, &acd}};
    });

    // The gateway line rings; the callee answers a little later.
    user_state.set_default_answer({Class_Client, Type_Client_AgentMakeCall2}, [this, &acd](const received_message& m) {
        const auto* request = m.as<SIPCCMsg_Client_AgentMakeCall2>();
        // The line to ring is taken from the request and returned both as the other party and as
        // the line number.
        const std::string line = request ? request->targetPosition.value_or("") : std::string();
        auto established = make<SIPCCMsg_ACD_CallEstablished>();
        established->theOtherParty = line;
        established->userLineNo = line;
        established->userLineIp = gateway_->ip();
        established->userLinePort = htons(gateway_->port());
        established->mediaInfo = media_list(kCodec);
        if (request) established->callID = request->callID.value_or("");
        auto answered = make<SIPCCMsg_ACD_CallEstablished_Real>();
        answered->userLineNo = line;
        if (request) answered->userName = request->agentID;
        // Address and port are copied because the delayed answer runs after this request has been
        // handled. It goes straight to the sender, so it needs no session.
        const uint32_t ip = m.from_ip;
        const uint16_t port = m.from_port;
        timer_.after(config_.callee_answers_after, [&acd, answered, ip, port] { acd.send(answered, ip, port); });
        return reply(established, &acd);
    });

    // An agent's call: the ACD itself confirms the answer.
    acd.set_default_answer({Class_Client, Type_Client_AgentAnswerCall}, [this](const received_message& m) {
        // The bookkeeping for calls between signed-in agents comes first; the confirmation below
        // is sent whatever it finds.
        agent_call_answered(m);
        auto established = make<SIPCCMsg_ACD_CallEstablished>();
        if (const auto* request = m.as<SIPCCMsg_Client_AgentAnswerCall>()) {
            established->theOtherParty = request->theOtherParty;
            established->callID = request->callId;
        }
        return reply(established);
    });

    // Dialling another agent: the ACD rings the peer agent, tells where it listens, and reports
    // the call established when the peer has answered, a little later.
    acd.set_default_answer({Class_Client, Type_Client_AgentMakeCall}, [this, &acd](const received_message& m) {
        // A result here is the complete answer. Without one, the simulated peer agent takes the
        // call.
        if (auto routed = route_agent_call(m)) return *routed;
        const auto* request = m.as<SIPCCMsg_Client_AgentMakeCall>();
        role& peer = get(roles::peer_agent);
        auto ringing = make<SIPCCMsg_ACD_AgentMakeCallConf>();
        ringing->callingState = kAgentRinging;
        ringing->calledParty = peer.name();
        ringing->lanIP = peer.ip();
        ringing->lanMainSockPort = htons(peer.port());
        auto arrived = make<SIPCCMsg_ACD_CallArriveToAgent>();
        arrived->agentID = peer.name();
        arrived->lanIP = peer.ip();
        arrived->lanMainSockPort = htons(peer.port());
        arrived->mediaInfo = media_list(kCodec);
        auto established = make<SIPCCMsg_ACD_CallEstablished>();
        established->theOtherParty = peer.name();
        established->mediaInfo = media_list(kCodec);
        // Both messages repeat the request's call id, so the client can tie the ringing and the
        // later answer to the same dial.
        if (request) {
            arrived->callID = request->callID.value_or("");
            established->callID = request->callID.value_or("");
        }
        const uint32_t ip = m.from_ip;
        const uint16_t port = m.from_port;
        // Sent by the timer and not returned with the others, because the returned messages go out
        // now while the peer is still ringing.
        timer_.after(config_.callee_answers_after, [&acd, established, ip, port] { acd.send(established, ip, port); });
        return std::vector<outgoing>{{ringing, nullptr}, {arrived, nullptr}};
    });

    acd.set_default_answer({Class_Client, Type_Client_MediaRequest}, [this](const received_message& m) {
        auto media = make<SIPCCMsg_ACD_MediaRequest>();
        if (const auto* request = m.as<SIPCCMsg_Client_MediaRequest>()) {
            // Call, media type and sequence are echoed so the client can match the answer; the
            // relay's address is added whatever the request held.
            media->callID = request->callID;
            media->mediaType = request->mediaType;
            media->seq = request->seq;
            media->account = request->targetName.value_or("");
        }
        media->transmitServerIP = get(roles::transmit_relay).ip();
        media->transmitServerPort = htons(get(roles::transmit_relay).port());
        return reply(media);
    });

    get(roles::gateway_manager)
        .set_default_answer({Class_Client, Type_Client_QueryGW}, [](const received_message& m) {
            auto conf = make<SIPCCMsg_Gateway_QueryGWConf>();
            conf->comSymbol = kGatewaySymbol;
            conf->gwName = kGatewaySymbol;
            conf->gwPartNo = kGatewayPart;
            conf->gwAreaCode = kAreaCode;
            if (const auto* request = m.as<SIPCCMsg_Client_QueryGW>()) {
                // The called number goes back unchanged as the number to dial.
                conf->newPhoneNo = request->calledNo;
                conf->agentID = request->agentID;
            }
            return reply(conf);
        });
    // The bound phone's dial: the agent's phone answers at once, the customer a little later.
    get(roles::gateway_manager)
        .set_default_answer({Class_Client, Type_Client_WebPSTNDial}, [this, &acd](const received_message& m) {
            auto conf = make<SIPCCMsg_Gateway_WebPSTNDialConf>();
            conf->comSymbol = kGatewaySymbol;
            conf->gwName = kGatewaySymbol;
            conf->gwPartNo = kGatewayPart;
            auto agent_phone = make<SIPCCMsg_ACD_CallEstablished>();
            // Two legs of one dial: the agent's phone is returned with the confirmation, the
            // customer's follows through the timer.
            auto customer = make<SIPCCMsg_ACD_CallEstablished>();
            if (const auto* request = m.as<SIPCCMsg_Client_WebPSTNDial>()) {
                conf->agentID = request->agentID;
                conf->newUserPhoneNo = request->userPhoneNo;
                conf->newAgentPhoneNo = request->agentPhoneNo;
                conf->handleId = request->handleId;
                agent_phone->theOtherParty = request->agentPhoneNo;
                customer->theOtherParty = request->userPhoneNo;
            }
            const std::string agent = conf->agentID;
            // The customer's leg goes through push to the agent's session, so it is dropped if the
            // agent is not signed in at the ACD by then. The first leg goes to whoever sent the
            // request.
            timer_.after(config_.callee_answers_after, [this, agent, customer] { push(roles::acd, agent, customer); });
            return std::vector<outgoing>{{conf, nullptr}, {agent_phone, &acd}};
        });

    get(roles::area_code).set_default_answer({Class_AreaCode, Type_AreaCode_AreaQuery}, [](const received_message& m) {
        auto answer = make<SIPCCMsg_AreaAnswer>();
        // The same area text answers any number; the invoke id alone varies with the request.
        answer->strPhoneInfo = kAreaInfo;
        if (const auto* request = m.as<SIPCCMsg_AreaQuery>()) answer->strInvokeId = request->strInvokeId;
        return reply(answer);
    });

    get(roles::data_center)
        .set_default_answer({Class_Client, Type_Client_CheckAndCountForDail}, [](const received_message& m) {
            auto conf = make<SIPCCMsg_DataCenter_CheckAndCountForDailConf>();
            if (const auto* request = m.as<SIPCCMsg_Client_CheckAndCountForDail>()) {
                conf->managerID = request->managerID;
                conf->agentID = request->agentID;
            }
            // The dial is granted with a fixed caller number, without counting or checking
            // anything.
            conf->callerNum = kGrantedCallerNo;
            conf->result = 1;
            return reply(conf);
        });

    role& peer = get(roles::peer_agent);
    peer.set_default_answer({Class_Client, Type_Client_AgentTestNet}, [this, &peer](const received_message&) {
        auto tested = make<SIPCCMsg_Client_AgentTestNetConf>();
        tested->OppName = peer.name();
        auto ports = make<SIPCCMsg_Client_LanPortApprize>();
        // Text and audio are both sent to the peer's one media endpoint; this message carries
        // ports and no address.
        ports->lanTextPort = htons(peer_media_->port());
        ports->lanAudioPort = htons(peer_media_->port());
        return std::vector<outgoing>{{tested, nullptr}, {ports, nullptr}};
    });
    peer.set_default_answer({Class_Client, Type_Client_MonitRequest}, [](const received_message& m) {
        auto conf = make<SIPCCMsg_Client_MonitRequestConf>();
        if (const auto* request = m.as<SIPCCMsg_Client_MonitRequest>()) {
            conf->agentName_Src = request->agentName_Src;
            conf->agentName_Dest = request->agentName_Dest;
        }
        // Monitoring is agreed to for any request, even an unreadable one, which leaves the two
        // names at their defaults.
        conf->bAllow = 1;
        conf->bSucc = 1;
        return reply(conf);
    });
}

// ---- relays, record server, route selector ------------------------------------------------------

void platform::install_relay_answers()
{
    get(roles::transmit_relay)
        .set_default_answer({Class_Transmit, Type_Trans_TransmitRequest}, [this](const received_message& m) {
            auto conf = make<SIPCCMsg_Trans_TransmitRequestConf>();
            // The call id is closed by a zero byte, so an id of 6 characters makes 7 bytes of
            // data.
            if (const auto* request = m.as<SIPCCMsg_Trans_TransmitRequest>()) conf->confData = request->callID + '\0';
            // Text and audio share the port on which the relay takes its requests, so no separate
            // socket is opened for a relayed call.
            conf->textPort = htons(get(roles::transmit_relay).port());
            conf->audioPort = htons(get(roles::transmit_relay).port());
            return reply(conf);
        });
    get(roles::data_trans)
        .set_default_answer({Class_DataTrans, Type_DataTrans_StartTrans}, [this](const received_message&) {
            auto conf = make<SIPCCMsg_DataTrans_StartTransConf>();
            conf->channelIndex = 1;
            // The data goes to the same port the request came in on.
            conf->port = htons(get(roles::data_trans).port());
            return reply(conf);
        });
    get(roles::record)
        .set_default_answer({Class_AgentRecord, Type_Record_AgentRecordQueryPort}, [this](const received_message& m) {
            auto conf = make<SIPCCMsg_Record_AgentRecordQueryPortConf>();
            if (const auto* request = m.as<SIPCCMsg_Record_AgentRecordQueryPort>()) {
                conf->strInvokeID = request->strInvokeID;
                conf->nSeq = request->nSeq;
                conf->strPresideAgentAccount = request->strPresideAgentAccount;
            }
            // This port is sent in host order, unlike the htons values of the relay answers around
            // it.
            conf->nPort = get(roles::record).port();
            return reply(conf);
        });
    role& route = get(roles::route_select);
    route.set_default_answer({Class_RouteSelect, Type_RouteSelect_RouteSelect}, [](const received_message& m) {
        auto conf = make<SIPCCMsg_RouteSelect_RouteSelectConf>();
        // The selection is confirmed with the request's invoke id alone; the port follows in the
        // answer to the route request below.
        if (const auto* request = m.as<SIPCCMsg_RouteSelect_RouteSelect>()) conf->InvokeId = request->InvokeId;
        return reply(conf);
    });
    route.set_default_answer({Class_RouteSelect, Type_RouteSelect_RouteRequest}, [&route](const received_message& m) {
        auto conf = make<SIPCCMsg_RouteSelect_RouteRequestConf>();
        if (const auto* request = m.as<SIPCCMsg_RouteSelect_RouteRequest>()) conf->InvokeId = request->InvokeId;
        // The route is granted on a fixed channel, at the route selector's own port in network
        // order.
        conf->Succ = 1;
        conf->ChannelId = 1;
        conf->Port = htons(route.port());
        return reply(conf);
    });
}

}  // namespace platform_sim
