/*
 * Runs an agent's login as a chain of request and reply steps and holds the agent methods that
 * start it and follow it up. The chain asks a redirect server for the platform, then the login
 * server for the user login, the login notice, the park reasons and the extra functions, then a
 * register server for further server addresses, and last the ACD. Each send method sets step_
 * before it sends, and the reply handlers shown here check step_, so that a late or repeated reply
 * changes nothing. What the replies bring is kept in the agent's shared configuration, where later
 * steps read it. With a GUI the chain pauses before the ACD step until the desktop calls again.
 */
#include "service/session/login.h"

#include "platform/tick_count.h"
#include "service/foundation/Logging.h"
#include "service/foundation/folders.h"
#include "service/foundation/ini_file.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/string_utils.h"
#include "service/foundation/messaging/gw_hb_checker.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/conf.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/route_select_messages.h"
#include "service/protocol/switchover_messages.h"
#include "service/session/agent.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/login_failures.h"
#include "service/session/login_info.h"
#include "service/session/one_key_switch_request.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/session_timers.h"
#include "platform/file_streams.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quorvex {

namespace {

// With a GUI the chain can pause for the desktop's second call, so its limit is 1,000,000 ms,
// about 16 minutes 40 seconds, against one minute without.
constexpr int32_t kGuiTimeoutMs = 1000000;
constexpr int32_t kTimeoutMs = 60000;
constexpr size_t kMaxRedirectAddresses = 3;
constexpr uint32_t kAgentLoginResendMs = 3000;
constexpr int32_t kUserType = 1;
constexpr int32_t kVersionType = 5;
// This and the constants down to kPromptFiles are first arguments of notify_event_user_login_info
// and tell the receiver which piece of login information the text holds. A changed value changes
// the meaning of the event.
constexpr int16_t kPasswordOk = 0;
constexpr int16_t kDepartment = 1;
constexpr int16_t kHidePhone = 41;
constexpr int16_t kPermissions = 50;
constexpr int16_t kSecondDomain = 13;
constexpr int16_t kEnvironmentChanged = 12;
constexpr int16_t kIncrementFuncs = 42;
constexpr int16_t kNickNames = 43;
constexpr int16_t kPromptFiles = 46;
// Needs both slashes, since the program folder, this text and the agent name are joined without
// any further separator.
const char* const kPromptFolder = "/AgentIDPlaySource/";

std::string local_time_text()
{
    const std::time_t now = std::time(nullptr);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions below: a tm_mon of 2 is
    // printed as 03. localtime_r fills this local struct and not a static one shared between
    // threads.
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[80];
    std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// inet_addr's reading: all address bits set for an empty or unreadable text.
uint32_t address_of(const std::string& text) { return inet_addr(text.c_str()); }

std::string trim_blanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    // A text of nothing but spaces has no first character to keep; without this return, substr
    // would be given npos as its start and throw. For "  a b " first is 2 and the last non-space
    // is at 4, so 3 characters are kept: "a b". Tabs are not trimmed.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The route node records of the login notice, which share the nodes' 16-byte layout.
std::vector<route_node> route_nodes_of(const std::vector<AgentLoginConfEntry>& entries)
{
    std::vector<route_node> nodes;
    for (const AgentLoginConfEntry& e : entries) {
        route_node node;
        node.id = e.entryValue1;
        node.Type = e.entryValue2;
        // The casts change only the type. No byte order is swapped here, so addresses and ports
        // reach the route selector in the order the notice used.
        node.ip = static_cast<uint32_t>(e.entryValue3);
        node.MainPort = static_cast<uint16_t>(e.entryPort1);
        node.TestPort = static_cast<uint16_t>(e.entryPort2);
        nodes.push_back(node);
    }
    return nodes;
}

// Only tests that the file opens; the temporary stream closes again at once and no content is
// read.
bool readable(const std::string& path) { return platform::input_file(path).good(); }

// Items "address:port" with both as the stored network-order numbers.
std::vector<conf::register_server> parse_register_list(const std::string& text)
{
    std::vector<conf::register_server> servers;
    for (const std::string& item : split_string(text, ";")) {
        const std::vector<std::string> parts = split_string(trim_blanks(item), ":");
        // An item without exactly one address and one port is skipped, and the rest of the list
        // still counts. In "1234:80; 77;0:90" only the first item survives: the second has one
        // part, the third a zero address.
        if (parts.size() != 2) continue;
        const uint32_t ip = static_cast<uint32_t>(std::strtoul(parts[0].c_str(), nullptr, 10));
        const uint16_t port = static_cast<uint16_t>(std::strtoul(parts[1].c_str(), nullptr, 10));
        // strtoul gives 0 for a text that does not start with a number, so this test drops
        // unreadable items as well as real zeros.
        if (ip != 0 && port != 0) servers.push_back({ip, port});
    }
    return servers;
}

}  // namespace

login::login(action_user* user, agent* owner, std::shared_ptr<transport_client> transport)
    : action(user, owner, kName, std::move(transport)), conf_(*owner->configuration), info_(*owner->login_info)
{
    // The swap takes the password out of the login info without leaving a copy there. The login
    // info must therefore be filled before a login is constructed, and a second login needs it
    // filled again.
    password_.swap(info_.password);
    conf_.reset_login_fields();
    // Set after reset_login_fields, so that the reset cannot undo it. Any setting other than 1
    // counts as 0 here.
    conf_.loginType = ini_file().get_int("LoginSettings", "LoginType") == 1 ? 1 : 0;
}

// The password lives no longer than the login that needs it, whatever way the login ends.
login::~login()
{
    wipe_password();
    // An id of 0 means that the timer was not set. The others are cancelled so that no timer stays
    // scheduled for a login that is gone.
    for (const uint64_t id : {trunk_timer_id_, agent_login_resend_timer_})
        if (id != 0) session_timers().cancel(id);
}

const message_map* login::get_message_map() const
{
    // The rows are static, so one table serves all login objects. It lists the handlers of all
    // steps at once and so enforces no order itself; that is left to the step_ checks in the
    // handlers. The desktop's logon-again call arrives through the same table as the server
    // replies.
    static const message_map_row rows[] = {
        map_row(Class_Redirect, Type_Redirect_SearchPlatformConf, &login::on_search_platform_conf),
        map_row(Class_Login, Type_Login_UserLoginSucc, &login::on_user_login_succ),
        map_row(Class_Login, Type_Login_UserLoginFailed, &login::on_user_login_failed),
        map_row(Class_Login, Type_Login_NotifyAgentLoginConf, &login::on_notify_agent_login_conf),
        map_row(Class_Login, Type_Login_GetParkReasonsConf, &login::on_get_park_reasons_conf),
        map_row(Class_Login, Type_Login_QueryIncrementFuncConf, &login::on_query_increment_func_conf),
        map_row(Class_OneKeySwitch, Type_OneKeySwitch_GetServiceConf, &login::on_one_key_switch_get_service_conf),
        map_row(Class_ACD, Type_ACD_AgentLoginSucc, &login::on_agent_login_succ),
        map_row(Class_ACD, Type_ACD_AgentLoginFailed, &login::on_agent_login_failed),
        map_row(Class_ACD, Type_ACD_ForceLogout, &login::on_force_logout),
        map_row(Class_Redirect, Type_Redirect_GetServiceConf, &login::on_get_service_conf),
        map_row(Class_Login, Type_Login_NotifyAgentLogin2Conf, &login::on_SIPCCMsg_Login_NotifyAgentLogin2Conf),
        map_row(Class_FuncCall, dispidActionLogonAgain, &login::on_logon_again),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

void login::start()
{
    set_timeout(info_.is_use_gui == 1 ? kGuiTimeoutMs : kTimeoutMs);
    owner()->select_login_server();
    // Must come before the first use of current_redirect_address, which indexes the list without a
    // bounds check.
    if (info_.addresses.empty()) {
        LOG_INFO << "解析DNS失败，登录失败";
        fail_with_code(LOGIN_DNS_ERROR);
        return;
    }
    for (const auto& address : info_.addresses)
        LOG_INFO << "域名解析结果:ip" << ip_to_string(address.first) << "port:" << ntohs(address.second);
    // Thins a long list by erasing random entries until three are left, which spreads agents over
    // the servers. Five addresses take two passes, with indexes drawn below 5 and then below 4.
    // The survivors keep their order.
    if (info_.addresses.size() > kMaxRedirectAddresses) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        while (info_.addresses.size() > kMaxRedirectAddresses)
            info_.addresses.erase(info_.addresses.begin() + std::rand() % info_.addresses.size());
    }
    // Set back after the thinning, as an old position could lie past the end of the shortened
    // list.
    info_.position = 0;
    send_search_platform(current_redirect_address());
}

// The position must be below the size of the list, and the list must not be empty. start() ensures
// both, and next_redirect_address keeps the position in range with its modulo.
uint32_t login::current_redirect_address() const { return info_.addresses[info_.position].first; }

// The next address of the list, from the last back to the first.
void login::next_redirect_address() { info_.position = (info_.position + 1) % info_.addresses.size(); }

bool login::from_server(uint32_t server_ip, uint16_t server_port, uint32_t ip, uint16_t port) const
{
    // A server address of 0 stands for one not yet known and matches no sender, not even one given
    // as 0. The values are compared as they are, so both sides must be in the same byte order.
    return server_ip != 0 && server_ip == ip && server_port == port;
}

void login::send_search_platform(uint32_t address)
{
    // Also moves the login back to its first step when the search is repeated, so that replies
    // meant for later steps are then ignored.
    step_ = step::redirect;
    user_login_answered_ = false;
    auto request = std::make_shared<SIPCCMsg_Redirect_SearchPlatform>();
    request->corpName = info_.corp;
    request->agentID = info_.account;
    // Even retry counts use the main port and odd ones the alternative port: try 0 goes to
    // kRedirectPort, try 1 to kRedirectAltPort, try 2 to kRedirectPort again.
    const uint16_t port = retry_count_ % 2 == 0 ? kRedirectPort : kRedirectAltPort;
    send_pending(get_transaction(), request, address, htons(port));
}

bool login::on_search_platform_conf(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char* data,
                                    int32_t length, uint32_t, uint16_t)
{
    if (user_login_answered_ || step_ != step::redirect) {
        LOG_INFO << "不处理超时到达的search_platform_conf";
        return true;
    }
    SIPCCMsg_Redirect_SearchPlatformConf reply;
    if (!decode_and_trace(data, length, reply)) return true;
    // Kept as soon as a redirect server has answered readably, even if the answer names no
    // platform.
    conf_.serverAddresses[conf::kRedirectAddress] = current_redirect_address();
    if (!reply.platformIP.empty()) {
        const uint32_t address = address_of(reply.platformIP);
        if (info_.login_server_opt != 0) {
            // The count used up on the redirect step must not carry over into the tries of the
            // user login.
            retry_count_ = 0;
            retry_user_login(address);
        } else {
            send_user_login(address);
        }
    } else if (info_.login_server_opt != 0 && retry_count_ > 0) {
        // The redirect servers answer but name no platform, and at least one retry has been made:
        // with login_server_opt set, the redirect server itself is then asked as login server. On
        // the first such answer the count is still 0 and the search is retried instead.
        retry_count_ = 0;
        send_user_login(current_redirect_address());
    } else {
        retry_search_platform();
    }
    return true;
}

void login::send_user_login(uint32_t address)
{
    step_ = step::user_login;
    // Stored before the endpoint is taken from conf_ below. The later requests to the login server
    // get their endpoint from conf_ in the same way, so the address need not be passed along.
    conf_.serverAddresses[conf::kLoginAddress] = address;
    auto request = std::make_shared<SIPCCMsg_Client_UserLogin>();
    request->corpInfo = info_.corp;
    request->SetUserName(info_.account);
    request->userType = kUserType;
    request->bMultiGroup = 0;
    request->versionType = kVersionType;
    // Sent as the setting reads, whereas conf_.loginType, which goes to the ACD, has been reduced
    // to 1 or 0.
    request->loginType = ini_file().get_int("LoginSettings", "LoginType");
    request->token = password_;
    request->localtime = local_time_text();
    const server_endpoint login = login_server(conf_);
    send_pending(get_transaction(), request, login.ip, login.port);
}

bool login::on_user_login_succ(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char* data,
                               int32_t length, uint32_t, uint16_t)
{
    // The first good reply moves step_ on to the login notice, so a repeated one ends here and
    // does not send the notice request twice.
    if (step_ != step::user_login) return true;
    // Decodes straight into conf_, because the later steps read the manager id, phone number and
    // more from there. A reply that cannot be decoded leaves step_ as it is, so a good one can
    // still be taken after it.
    if (!decode_into(data, length, conf_.loginSucc)) return true;
    SIPCCMsg_Login_UserLoginSucc& reply = conf_.loginSucc;
    conf_.agentAccount = reply.agentID;
    owner()->start_toll_timer(reply.extraValue2, reply.extraText1);
    // From here on a late answer to the platform search is dropped, so it cannot restart the user
    // login.
    user_login_answered_ = true;
    // The proxy is set only if both its address and port are given; a zero in either leaves the
    // transport as it was.
    if (reply.mainproxyip != 0 && reply.mainproxyport != 0)
        get_transaction()->get_transport()->set_udp_proxy(reply.mainproxyip, reply.mainproxyport);
    // Clears the audio proxy in the stored reply, so code that reads it from conf_ later finds
    // none.
    reply.audioproxyip = 0;
    reply.audioproxyport = 0;
    info_.account = reply.agentName_Return;
    // The name returned by the server replaces the one the user typed, and it takes the place of
    // agentID as the account. The notice request, the ACD login and the prompt file names all use
    // it.
    conf_.agentAccount = reply.agentName_Return;
    // Replaced, not appended: the list holds this login's servers only.
    conf_.registerServers.clear();
    conf_.add_login_register_servers();
    // Must precede send_notify_agent_login and the department event below, which both read the
    // first entry of conf_.departments.
    conf_.split_department_info();
    send_notify_agent_login();

    agent& a = *owner();
    a.notify_event_user_login_info(kPasswordOk, "<LC>STRING_PASSWORD_OK</LC>");
    a.notify_event_user_login_info(kDepartment, conf_.departments.empty() ? std::string() : conf_.departments[0]);
    a.notify_event_user_login_info(kHidePhone, reply.bHidePhone == 1 ? "1" : "0");
    return true;
}

void login::send_notify_agent_login()
{
    step_ = step::notify_login;
    auto request = std::make_shared<SIPCCMsg_Client_NotifyAgentLogin>();
    request->agentName = conf_.agentAccount;
    request->managerID = conf_.loginSucc.managerID;
    request->corpName = conf_.corpName;
    request->departmentName = conf_.departments.empty() ? std::string() : conf_.departments[0];
    const server_endpoint login = login_server(conf_);
    send_pending(get_transaction(), request, login.ip, login.port);
}

bool login::on_notify_agent_login_conf(const std::shared_ptr<transport_client>&, int32_t, int32_t,
                                       const char* data, int32_t length, uint32_t, uint16_t)
{
    if (step_ != step::notify_login) return true;
    if (!decode_into(data, length, conf_.notifyAgentLoginConf)) return true;
    SIPCCMsg_Login_NotifyAgentLoginConf& reply = conf_.notifyAgentLoginConf;
    agent& a = *owner();
    // The permissions travel as one text, for example
    // "allowTXTCall=true,allowAudioCall=false,maxTXTDialogCount=5".
    a.notify_event_user_login_info(kPermissions, std::string("allowTXTCall=") + (reply.allowTXTCall ? "true" : "false") +
                                                     ",allowAudioCall=" + (reply.allowAudioCall ? "true" : "false") +
                                                     ",maxTXTDialogCount=" +
                                                     std::to_string(reply.maxTXTDialogCount));
    a.notify_event_user_login_info(kSecondDomain, reply.the2ndDomainName);

    {
        ini_file ini;
        // With a non-zero TCPSelfDefine the proxy settings are left alone. Otherwise the notice
        // decides them, and the environment-change event goes out when the present connection does
        // not fit: a proxy is named but not connected, or none is named but one is connected.
        // Nothing is connected or closed here; agent::action_logon2 reads the saved settings at a
        // later logon.
        if (ini.get_int("System", "TCPSelfDefine") == 0) {
            const bool connected = get_transaction()->get_transport()->proxy_connected();
            if (reply.tcpProxyServerIP != 0 && reply.tcpProxyServerPort != 0) {
                ini.set_value("System", "TCPProxyIP", ip_to_string(reply.tcpProxyServerIP));
                // Saved in host order as a plain number; agent::action_logon2 turns it back with
                // htons.
                ini.set_int("System", "TCPProxyPort", ntohs(reply.tcpProxyServerPort));
                if (!connected) {
                    a.notify_system_msg("<LC>STRING_ENV_CHANGE</LC>");
                    a.notify_event_user_login_info(kEnvironmentChanged, std::string());
                }
            } else {
                if (connected) {
                    a.notify_system_msg("<LC>STRING_ENV_CHANGE</LC>");
                    a.notify_event_user_login_info(kEnvironmentChanged, std::string());
                }
                // An empty address and port 0 are what agent::action_logon2 takes to mean that
                // there is no proxy to connect.
                ini.set_value("System", "TCPProxyIP", std::string());
                ini.set_int("System", "TCPProxyPort", 0);
            }
        }
    }

    if (!reply.RegisterServerAdd.empty()) {
        const std::vector<conf::register_server> servers = parse_register_list(reply.RegisterServerAdd);
        // Replaces the servers from the user login reply only if at least one item was usable, so
        // a list of bad items does not cost the login the servers it already has.
        if (!servers.empty()) conf_.registerServers = servers;
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        // Picks one server at random to spread the agents. The test for an empty list avoids a
        // modulo by zero.
        conf_.registerServerIndex =
            conf_.registerServers.empty() ? 0 : std::rand() % static_cast<int32_t>(conf_.registerServers.size());
    }

    const std::vector<std::string> record_parts = split_string(reply.strAgentRecServerIP, ":");
    std::string record_address = record_parts.empty() ? std::string() : record_parts[0];
    if (record_parts.size() >= 2) {
        const std::vector<std::string> host = split_string(record_parts[1], "//");
        record_address = host.size() >= 2 ? host[1] : std::string("0.0.0.0");
    }
    conf_.agentRecServerIP = address_of(record_address);
    // Converted in place, so from here on the stored reply holds this port in network order. It
    // must run once per decoded reply, as a second swap would undo the first on a little-endian
    // machine.
    reply.agentRecServerPort = htons(static_cast<uint16_t>(reply.agentRecServerPort & 0xFFFF));
    conf_.serverAddresses[conf::kMediaSideAddress] = address_of(reply.managerTransIP);
    conf_.serverPorts[conf::kMediaSidePort] = htons(static_cast<uint16_t>(reply.managerTransPort));

    // The selector belongs to the agent and outlives this login, so a later login finds the same
    // one and creates none.
    if (!a.route_selector) a.route_selector = std::make_shared<CRouteSelector>();
    if (reply.RouteSelectIp != 0 && reply.RouteSelectPort != 0 && !a.route_selector->GetHoldSucc()) {
        LOG_INFO << "RouteSelector 开启智能路由开启step1";
        a.route_selector->AddSelectServer(reply.RouteSelectIp, reply.RouteSelectPort);
        // The select server and the nodes are handed over before Start.
        a.route_selector->AddServerData(route_nodes_of(reply.entries));
        a.route_selector->Start(reply.extraValue1);
    }
    send_get_park_reasons();
    return true;
}

void login::send_get_park_reasons()
{
    step_ = step::park_reasons;
    auto request = std::make_shared<SIPCCMsg_Client_GetParkReasons>();
    request->managerid = conf_.loginSucc.managerID;
    const server_endpoint login = login_server(conf_);
    send_pending(get_transaction(), request, login.ip, login.port);
}

bool login::on_get_park_reasons_conf(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char* data,
                                     int32_t length, uint32_t, uint16_t)
{
    if (step_ != step::park_reasons) return true;
    if (!decode_into(data, length, conf_.parkReasonsConf)) return true;
    // Done before the next request goes out, while the reply just decoded is at hand.
    conf_.split_park_reasons();
    send_query_increment_func();
    return true;
}

void login::send_query_increment_func()
{
    step_ = step::increment_funcs;
    auto request = std::make_shared<SIPCCMsg_Client_QueryIncrementFunc>();
    request->agentName = conf_.agentAccount;
    request->departName = conf_.departments.empty() ? std::string() : conf_.departments[0];
    request->corpName = conf_.corpName;
    const server_endpoint login = login_server(conf_);
    send_pending(get_transaction(), request, login.ip, login.port);
}

bool login::on_query_increment_func_conf(const std::shared_ptr<transport_client>&, int32_t, int32_t,
                                         const char* data, int32_t length, uint32_t, uint16_t)
{
    if (step_ != step::increment_funcs) return true;
    if (!decode_into(data, length, conf_.queryIncrementFuncConf)) return true;
    owner()->notify_event_user_login_info(kIncrementFuncs, std::to_string(conf_.queryIncrementFuncConf.funcID));
    send_notify_agent_login2();
    return true;
}

void login::request_register_service()
{
    // One step value covers two exchanges. While the list of register servers is empty, a redirect
    // server is asked for one; once it has an entry, that register server is asked for the other
    // servers. The two reply handlers tell the cases apart by the same emptiness test, so the list
    // must not change between request and reply.
    step_ = step::register_service;
    if (conf_.registerServers.empty()) {
        send_get_service();
        return;
    }
    // The index must lie within the list, since operator[] checks nothing.
    const conf::register_server& server = conf_.registerServers[static_cast<size_t>(conf_.registerServerIndex)];
    send_one_key_switch_get_service(server.ip, server.port, get_transaction(),
                                    {EST_UStateServer, EST_GWManageServer, EST_AreaCodeServer, EST_DataCenterServer,
                                     EST_envInfoColServer},
                                    conf_);
}

void login::send_get_service()
{
    auto request = std::make_shared<SIPCCMsg_Redirect_GetService>();
    request->serviceType = 0;
    request->domainName = read_login_hosts().first;
    request->queryServiceList = "51";
    request->netPath = "test" + std::to_string(static_cast<uint32_t>(platform::tick_count()));
    // Goes to the main redirect port whatever the retry count, unlike the platform search.
    send_pending(get_transaction(), request, current_redirect_address(), htons(kRedirectPort));
}

bool login::on_get_service_conf(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char* data,
                                int32_t length, uint32_t, uint16_t)
{
    if (step_ != step::register_service || !conf_.registerServers.empty()) return true;
    SIPCCMsg_Redirect_GetServiceConf reply;
    if (!decode_and_trace(data, length, reply)) return true;
    const std::vector<std::string> items = split_string(reply.serviceList, ",");
    // Exactly four comma-separated items are needed; the third is the address and the fourth the
    // port, so "a,b,host,9000" gives host and 9000.
    if (items.size() == 4 && !items[2].empty() && !items[3].empty()) {
        char* end = nullptr;
        const unsigned long port = std::strtoul(items[3].c_str(), &end, 10);
        // Rejects a port with anything after its digits, such as "90x", and one above 65535, which
        // the cast to 16 bits would turn into a different port.
        if (*end != '\0' || port > 0xFFFF) {
            LOG_INFO << "登录失败，注册服务器异常";
        } else {
            const uint32_t address = address_of(items[2]);
            const uint16_t net_port = htons(static_cast<uint16_t>(port));
            if (address != 0 && net_port != 0) {
                conf_.add_register_server(address, net_port);
                // The list now has an entry, so this call takes the other branch and asks that
                // register server; it does not come back to send_get_service.
                request_register_service();
                return true;
            }
        }
    }
    // Reached from each rejected form of the reply: wrong item count, empty item, bad port, or
    // zero address or port. The login then ends with an error code and does not wait for the
    // timeout.
    LOG_INFO << "登录失败，注册服务器地址为空";
    fail_with_code(LOGIN_REGSERVER_LIST_ERROR);
    return true;
}

bool login::on_one_key_switch_get_service_conf(const std::shared_ptr<transport_client>&, int32_t, int32_t,
                                               const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    if (step_ != step::register_service || conf_.registerServers.empty()) return true;
    const conf::register_server& server = conf_.registerServers[static_cast<size_t>(conf_.registerServerIndex)];
    // The reply writes server addresses into conf_, so it counts only if it comes from the very
    // address and port that were asked. Any other sender is logged and ignored, and the wait goes
    // on.
    if (!from_server(server.ip, server.port, ip, port)) {
        LOG_WARN << "server addresses not from the register server dropped";
        return true;
    }
    // An unreadable list is treated as if the register server had not answered in time.
    if (!parse_one_key_switch_service_list(data, length, conf_)) {
        on_register_server_timeout();
        return true;
    }
    owner()->notify_event_login(1, conf_.loginSucc.bClientNeedUpdate);
    // With a GUI the login stops here and sends nothing until on_logon_again is called; without
    // one it goes straight on to the ACD.
    if (info_.is_use_gui != 0) {
        step_ = step::wait_desktop;
        return true;
    }
    send_agent_login(local_port());
    return true;
}

bool login::on_logon_again(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*, int32_t,
                           uint32_t, uint16_t)
{
    // The send changes step_ to acd, so a second call from the desktop does nothing, and neither
    // does one that comes before the chain has reached its pause.
    if (step_ == step::wait_desktop) send_agent_login(local_port());
    return true;
}

uint16_t login::local_port() const
{
    const int port = get_transaction()->get_transport()->local_port();
    // Returned in network order, ready for the request. 0 tells that the transport has no usable
    // port.
    return port > 0 ? htons(static_cast<uint16_t>(port)) : 0;
}

void login::send_agent_login(uint16_t port)
{
    step_ = step::acd;
    // Cleared with each send, so that another forced logout can schedule the next re-send.
    agent_login_resend_armed_ = false;
    agent& a = *owner();
    const SIPCCMsg_Login_UserLoginSucc& succ = conf_.loginSucc;
    const SIPCCMsg_Login_NotifyAgentLoginConf& notice = conf_.notifyAgentLoginConf;
    auto request = std::make_shared<SIPCCMsg_Client_AgentLogin>();
    request->agentID = conf_.agentAccount;
    request->theDepartment = conf_.departmentItems.empty() ? std::string() : conf_.departmentItems[0];
    // Taken from conf_ at each send, and needed before the request is filled, because the local
    // address depends on it.
    const server_endpoint acd = acd_server(conf_);
    // Toward the ACD's own address, so that a machine without a default route still finds itself.
    const std::string lan = get_local_ip(acd.ip);
    request->lanIP = address_of(lan);
    request->lanMainSockPort = port;
    request->loginType = conf_.loginType;
    request->agentPhoneNo = succ.agentPhoneNo;
    request->nickName = succ.nickName;
    request->iNeedDisposal = succ.iNeedDisposal;
    request->extNo = succ.extNo;
    request->SkillGroupID = succ.SkillGroupID;
    // A wished state of 1 or more overrides the mode from the user login reply. It is used up by
    // this send: set to -1, it makes any further send take the mode from the reply.
    if (a.desire_agent_state >= 1) {
        request->iLoginSuccMode = a.desire_agent_state;
        a.desire_agent_state = -1;
    } else {
        request->iLoginSuccMode = succ.iLoginSuccMode;
    }
    // Matches agent::on_login_finished, which calls start_acd_heart_beat without any condition.
    request->HaveHBtoACD = 1;
    request->allowAudioCall = notice.allowAudioCall;
    request->allowTXTCall = notice.allowTXTCall;
    request->maxTXTDialogCount = notice.maxTXTDialogCount;
    request->noAnswerTimeout = conf_.noAnswerTimeout;
    LOG_INFO << "客户端本机局域网IP为 " << lan;
    send_pending(get_transaction(), request, acd.ip, acd.port);
}

bool login::on_agent_login_succ(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char* data,
                                int32_t length, uint32_t, uint16_t)
{
    if (step_ != step::acd) return true;
    SIPCCMsg_ACD_AgentLoginSucc reply;
    if (!decode_and_trace(data, length, reply)) return true;
    conf_.deptNickname = reply.deptNickname;
    // Set before the events below, so a repeated success reply is dropped by the check above and
    // does not announce the login twice.
    step_ = step::done;
    agent& a = *owner();
    const std::string& name = conf_.agentAccount;
    a.notify_system_msg("<LC>STRING_AGENT</LC>[" + name + "]<LC>STRING_LOGIN_SUCC</LC>");
    a.notify_event_user_login_info(kNickNames, conf_.deptNickname + "|" + conf_.loginSucc.nickName);
    a.notify_event_pre_out_dial_end(std::string());

    bool in = conf_.notifyAgentLoginConf.bProcedure_CallIn != 0;
    bool out = conf_.notifyAgentLoginConf.bProcedure_CallOut != 0;
    // The name becomes part of a path, and one holding folder parts could point outside the prompt
    // folder. If it fails the check, no file is looked for and "0" is reported.
    if (!is_safe_path_component(name)) {
        LOG_WARN << "agent name unfit for a file name, no prompt files";
        in = out = false;
    } else {
        const std::string folder = get_program_folder() + kPromptFolder;
        in = in && readable(folder + name + ".wav");
        // A prompt counts only if the notice allows it and its file opens. For an agent named bob
        // the files are bob.wav for incoming and bob_out.wav for outgoing calls.
        out = out && readable(folder + name + "_out.wav");
    }
    // "1" means both prompts, "3" only the incoming one, "2" only the outgoing one and "0" none.
    // If the notice allows both but only bob_out.wav exists, the result is "2".
    const char* prompts = in && out ? "1" : in ? "3" : out ? "2" : "0";

    const server_endpoint login = login_server(conf_);
    send_query_now_version(login.ip, login.port, get_transaction(), name, conf_.loginSucc.managerID,
                           conf_.loginSucc.extraText1);
    a.notify_event_user_login_info(kPromptFiles, prompts);
    // bAgentExist is compared with the character '1', not the number 1.
    a.notify_event_agent_login_succ(reply.bAgentExist == '1' ? 1 : 0, static_cast<int16_t>(reply.iLoginSuccMode),
                                    name);
    a.set_agent_state(static_cast<uint32_t>(reply.iLoginSuccMode));
    finished();
    return true;
}

// Only the ACD of this login may push it back; one re-send at a time is scheduled.
bool login::on_force_logout(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char* data,
                            int32_t length, uint32_t ip, uint16_t port)
{
    const server_endpoint acd = acd_server(conf_);
    if (!from_server(acd.ip, acd.port, ip, port)) {
        LOG_WARN << "forced logout not from the ACD dropped";
        return true;
    }
    SIPCCMsg_ACD_ForceLogout order;
    if (!decode_and_trace(data, length, order)) return true;
    // Outside the ACD step there is no pending login to repeat. While a re-send is scheduled
    // further orders are ignored: with orders at 0 and 1000 ms, one re-send follows at 3000 ms,
    // and an order after that can schedule another.
    if (step_ != step::acd || agent_login_resend_armed_) return true;
    agent_login_resend_armed_ = true;
    const uint16_t port_now = local_port();
    // The login may end within the three seconds. The weak pointer does not keep it alive for the
    // timer's sake, and lock() holds it for the length of the callback if it still exists. The
    // port is copied, so the re-send names the one in use when the order came.
    std::weak_ptr<action> weak_self = weak_from_this();
    agent_login_resend_timer_ = session_timers().add(kAgentLoginResendMs, [weak_self, port_now] {
        const std::shared_ptr<action> self = weak_self.lock();
        if (!self || !self->get_transaction()->active()) return;
        static_cast<login*>(self.get())->send_agent_login(port_now);
    });
    return true;
}

void agent::start_login_action()
{
    if (calls) calls->prepare_sounds();
    auto action = std::make_shared<login>(this, this, transport);
    // Set before start(), because start() can already fail the login when no server address was
    // found.
    set_current_action(action.get());
    action->start();
}

void agent::on_login_finished()
{
    // Keeps the name the server returned, not the one typed in. The configuration must still hold
    // the replies of the finished login, since the choice of heartbeat below reads it too.
    login_info->account = configuration->loginSucc.agentName_Return;
    start_speech_scripts();
    start_acd_heart_beat();
    if (configuration->notifyAgentLoginConf.HaveHBtoHBServer == 1) send_one_key_switch_get_heart_beat();
    logged_in.turn_on([this] { start_query_call_queue_timer(); });
    gw_hb_checker::instance()->clear();
    start_att_engine();
}

QUORVEX_HANDLER(agent::action_logon2)
{
    LOG_DEBUG << "action_logon2";
    // A new logon on top of a running session first logs the old one out, then cancels whatever
    // action is still current, and only then resets the state.
    if (agent_state != NoLogin) action_logout(transport, msg_class, msg_type, data, length, ip, port);
    // The shared pointer keeps the action alive while it is cancelled and cleared as the current
    // one.
    if (const std::shared_ptr<action> current = get_current_action()) {
        current->cancel_once(any());
        clear_current_action();
    }
    reset_login_state();
    // If an action is still current after the reset, the logon is given up, so that two actions do
    // not run side by side.
    if (get_current_action()) {
        LOG_INFO << "login error message.check me!";
        return true;
    }
    // Parsed after the reset, so the reset cannot clear what this call brings. The login's
    // constructor later takes the password from here.
    if (!login_info->parse(data, length)) {
        LOG_WARN << "login call without its arguments dropped";
        return true;
    }
    LOG_DEBUG << "login info:" << dump_login_info();
    if (!this->transport->proxy_connected()) {
        ini_file ini;
        const std::string proxy_ip = ini.get_string("System", "TCPProxyIP");
        const int32_t proxy_port = ini.get_int("System", "TCPProxyPort");
        // Both values are needed; the login notice saves an empty address and port 0 when there is
        // no proxy. If a proxy is set, this call only starts the connection, passes on the handler
        // for its state and returns without starting a login.
        if (!proxy_ip.empty() && proxy_port != 0) {
            LOG_INFO << "尝试连接TCP,ip = " << proxy_ip << " port=" << proxy_port;
            this->transport->connect_tcp_proxy(inet_addr(proxy_ip.c_str()), htons(static_cast<uint16_t>(proxy_port)),
                                               tcp_state_handler());
            return true;
        }
    }
    start_login_action();
    return true;
}

}  // namespace quorvex
