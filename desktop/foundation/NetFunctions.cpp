/*
 * Resolves names and describes addresses through the quorvex helpers, and walks the system's
 * interface list itself for numbered hardware addresses and the printed report. GetLocalIp
 * resolves the machine's own name, pairs each address found with its hardware address and gateway,
 * and leaves the choice to choose_local_ip. GetMacByNetbios and RunIpconfig both read through
 * ReadInterfaces, whose result owns the list, so an entry is good only while that result lives.
 */
#include "desktop/foundation/NetFunctions.h"

#include "desktop/foundation/DesktopLog.h"
#include "service/foundation/net_helpers.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <memory>
#include <netinet/in.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kHostNameSize = 256;
constexpr size_t kShortestAppDatagram = 8;
constexpr size_t kMacBytes = 6;

using InterfaceList = std::unique_ptr<ifaddrs, decltype(&freeifaddrs)>;

InterfaceList ReadInterfaces()
{
    // After a failure the pointer is set to null again: the callers' loops then run zero times and
    // freeifaddrs is not called.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) list = nullptr;
    return InterfaceList(list, freeifaddrs);
}

// The entry must be of family AF_PACKET, which the callers check first, because the address is
// read as a sockaddr_ll.
std::string HardwareAddressOf(const ifaddrs* entry)
{
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_halen != kMacBytes) return std::string();
    const uint8_t* b = link->sll_addr;
    char text[32];
    // Bytes 00 1A 2B 3C 4D 5E give "001A-2B3C-4D5E".
    std::snprintf(text, sizeof text, "%02X%02X-%02X%02X-%02X%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    return text;
}

}  // namespace

std::string ConvertHostName2IP(const std::string& host)
{
    return ConvertHostName2IP(host, nullptr);
}

std::string ConvertHostName2IP(const std::string& host, const quorvex::host_resolver& resolve)
{
    std::vector<uint32_t> addresses;
    // An empty resolver, which is what the one-argument form passes, selects the default lookup.
    const bool done = resolve ? quorvex::resolve_host_with(resolve, addresses, kResolveTimeoutMs, host)
                              : quorvex::resolve_host(addresses, kResolveTimeoutMs, host);
    if (done && !addresses.empty()) return quorvex::ip_to_string(addresses.front());
    WriteGuiLog("ConvertHostName2IP gethostbyname返回值为空");
    return std::string();
}

std::string GetLocalIp()
{
    // The last byte is zeroed and never offered to gethostname, so even a cut-off name ends in a
    // NUL.
    char name[kHostNameSize] = {};
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    std::vector<uint32_t> resolved;
    if (!quorvex::resolve_host(resolved, kResolveTimeoutMs, name) || resolved.empty()) return std::string();
    std::vector<quorvex::local_address> addresses;
    for (uint32_t address : resolved) {
        const std::string text = quorvex::ip_to_string(address);
        addresses.push_back({text, GetMacByArp(text), GetAdapterGateway(text)});
    }
    return quorvex::choose_local_ip(addresses);
}

std::string GetMacByArp(const std::string& address) { return quorvex::get_mac_address(address); }
std::string GetAdapterGateway(const std::string& address) { return quorvex::get_adapter_gateway(address); }
bool IsPrivateIp(const std::string& address) { return quorvex::is_private_ip(address); }

std::string GetMacByNetbios(int32_t adapter)
{
    const InterfaceList list = ReadInterfaces();
    int32_t index = 0;
    for (const ifaddrs* e = list.get(); e; e = e->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family.
        if (!e->ifa_addr || e->ifa_addr->sa_family != AF_PACKET) continue;
        const std::string mac = HardwareAddressOf(e);
        if (mac.empty() || mac == "0000-0000-0000") continue;  // loopback and the like
        // Only interfaces that pass the tests above are counted: with lo, eth0 and wlan0 in that
        // order, 0 gives eth0 and 1 gives wlan0. A negative or too large number matches none.
        if (index++ == adapter) return mac;
    }
    return std::string();
}

void RunIpconfig()
{
    const InterfaceList list = ReadInterfaces();
    for (const ifaddrs* e = list.get(); e; e = e->ifa_next) {
        if (!e->ifa_addr) continue;
        std::string line = std::string(e->ifa_name) + ": ";
        if (e->ifa_addr->sa_family == AF_PACKET) {
            line += "hardware " + HardwareAddressOf(e);
        } else if (e->ifa_addr->sa_family == AF_INET) {
            line += "inet " + quorvex::ip_to_string(reinterpret_cast<const sockaddr_in*>(e->ifa_addr)->sin_addr.s_addr);
            if (e->ifa_netmask)
                line += " mask " +
                        quorvex::ip_to_string(reinterpret_cast<const sockaddr_in*>(e->ifa_netmask)->sin_addr.s_addr);
        } else if (e->ifa_addr->sa_family == AF_INET6) {
            char text[INET6_ADDRSTRLEN] = {};
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(e->ifa_addr)->sin6_addr, text, sizeof text);
            line += std::string("inet6 ") + text;
        } else {
            // Other address families are passed over before anything is printed.
            continue;
        }
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
}

bool IsAppDatagram(const void* buffer, size_t length)
{
    // The length is tested first because both comparisons read 8 bytes. Only the start counts, so
    // a longer datagram that begins with either word is also refused.
    if (length < kShortestAppDatagram) return false;
    return std::memcmp(buffer, "HartPack", kShortestAppDatagram) != 0 &&
           std::memcmp(buffer, "CreditUD", kShortestAppDatagram) != 0;
}

std::string IpToString(uint32_t address) { return quorvex::ip_to_string(address); }
uint32_t IpTextToAddress(const std::string& text) { return quorvex::ip_from_string(text); }
uint16_t HostToNetShort(uint16_t value) { return htons(value); }
uint16_t NetToHostShort(uint16_t value) { return ntohs(value); }
