/*
 * Decodes the desktop's login call into a record and turns its host choice into a list of
 * candidate server addresses. The call is parsed first, because the option byte it yields decides
 * whether the typed host or the default hosts supply the candidates. The resolver is passed in as
 * a function, so the selection itself does not depend on how names are looked up.
 */
#include "service/session/login_info.h"

#include "service/foundation/ini_file.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/resolve_host.h"
#include "service/protocol/control_link_args.h"
#include "service/session/unicast_address.h"

namespace quorvex {

namespace {

const char* const kLoginSection = "LoginSettings";
const char* const kFirstHostKey = "DefaultLoginHost";
const char* const kSecondHostKey = "DefaultLoginHost2";
const char* const kFirstHostDefault = "login.orvantel.example";
const char* const kSecondHostDefault = "login2.orvantel.example";
constexpr int32_t kResolveTimeoutMs = 2000;

// A setting that reads as empty counts as not set and gives way to the fallback.
std::string setting_or(ini_file& ini, const char* key, const char* fallback)
{
    const std::string value = ini.get_string(kLoginSection, key);
    return value.empty() ? fallback : value;
}

// Keeps the given order and stores port 0 with each address; what is_unicast_address rejects is
// dropped without a report.
void append_unicast(login_info& info, const std::vector<uint32_t>& addresses)
{
    for (const uint32_t ip : addresses)
        if (is_unicast_address(ip)) info.addresses.emplace_back(ip, 0);
}

}  // namespace

bool login_info::parse(const char* data, int32_t length)
{
    link_frame_reader call(data, length);
    // Read into locals first, so that a call that ends early leaves the record as it was.
    std::string c, a, p, host;
    int16_t word = 0;
    if (!(call.ok() && call.get_text(c) && call.get_text(a) && call.get_text(p) && call.get_int16(word) &&
          call.get_text(host)))
        return false;
    corp = std::move(c);
    account = std::move(a);
    password = std::move(p);
    login_server_host = std::move(host);
    option_word = static_cast<uint16_t>(word);
    // An option word of 0x0102 gives login_server_opt 2 and is_use_gui 1.
    login_server_opt = static_cast<uint8_t>(option_word & 0xFF);
    is_use_gui = static_cast<uint8_t>(option_word >> 8);
    return true;
}

std::string login_info::dump() const
{
    return "corp              = " + corp + "\naccount           = " + account +
           "\nlogin_server_host = " + login_server_host +
           "\nlogin_server_opt  = " + std::to_string(login_server_opt) +
           "\nis_use_gui = " + std::to_string(is_use_gui);
}

void login_info::clear() { *this = login_info(); }

login_hosts read_login_hosts()
{
    ini_file ini;
    return {setting_or(ini, kFirstHostKey, kFirstHostDefault), setting_or(ini, kSecondHostKey, kSecondHostDefault)};
}

std::vector<uint32_t> resolve_login_host(const std::string& host, int32_t timeout_ms)
{
    std::vector<uint32_t> addresses;
    resolve_host(addresses, timeout_ms, host);
    return addresses;
}

void select_login_server(login_info& info, const login_hosts& hosts, const login_host_resolver& resolve)
{
    // Emptied first, so that a repeated selection does not add to the old candidates.
    info.addresses.clear();
    if (info.login_server_opt != 0) {
        // The typed host goes through ip_from_string only; no name look-up is made for it.
        append_unicast(info, {ip_from_string(info.login_server_host)});
    } else {
        info.login_server_host = hosts.first;
        append_unicast(info, resolve(info.login_server_host, kResolveTimeoutMs));
        // The second host is looked up only when the first gave no usable address, so two
        // time-outs of 2000 ms can add up. login_server_host keeps the first name even then.
        if (info.addresses.empty() && info.login_server_host == hosts.first)
            append_unicast(info, resolve(hosts.second, kResolveTimeoutMs));
    }
    info.position = 0;
}

}  // namespace quorvex
