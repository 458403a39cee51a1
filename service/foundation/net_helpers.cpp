/*
 * Answers questions about the machine's addresses, hardware addresses and gateways, and finds the
 * version text inside a program file. The local address comes first from the route the kernel
 * would take to the server; only when that fails are the interfaces listed and weighed by
 * choose_local_ip. Hardware addresses and gateways combine the interface list with the kernel's
 * ARP and route tables, read afresh on each call. Failures come back as an empty text or a
 * fallback address, not as exceptions of their own.
 */
#include "service/foundation/net_helpers.h"

#include "service/foundation/time_texts.h"

#include "service/foundation/file_version.h"
#include "service/foundation/net_tables.h"
#include "platform/file_streams.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <sstream>

namespace quorvex {

namespace {

constexpr const char* kNoAddress = "0.0.0.0";
constexpr uint16_t kProbePort = 1;  // any port: a UDP connect sends nothing

using interface_list = std::unique_ptr<ifaddrs, decltype(&freeifaddrs)>;

interface_list read_interfaces()
{
    ifaddrs* list = nullptr;
    // A failed read becomes a null list, which the loops over it treat as having no interfaces and
    // the unique_ptr does not free.
    if (getifaddrs(&list) != 0) list = nullptr;
    return interface_list(list, &freeifaddrs);
}

// Call only after is_ipv4 has accepted the entry, because the cast relies on the address family.
uint32_t ipv4_of(const ifaddrs* entry)
{
    return reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
}

bool is_ipv4(const ifaddrs* entry)
{
    // An interface without an address is listed with a null ifa_addr, so that test must come
    // first.
    return entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET;
}

bool parse_ipv4(const std::string& text, uint32_t& address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    address = parsed.s_addr;
    return true;
}

std::string format_hardware_address(const unsigned char* bytes, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char pair[4];
        // Two digits, a dash and the NUL fill the four bytes exactly; the last pair gets no dash.
        std::snprintf(pair, sizeof pair, i + 1 < count ? "%02X-" : "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

// "aa:bb:..." as the ARP cache prints it, in the form get_mac_address gives.
std::string format_hardware_address(const std::string& colon_text)
{
    std::string text;
    for (char c : colon_text) text += c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The link-level address of a local interface that holds the address; empty when none does.
std::string local_hardware_address(const ifaddrs* list, uint32_t address)
{
    const char* name = nullptr;
    // The list has a separate entry for each address of an interface. The first pass finds the
    // name that goes with the IPv4 address, the second finds the AF_PACKET entry of the same name,
    // which carries the hardware address.
    for (const ifaddrs* e = list; e && !name; e = e->ifa_next)
        if (is_ipv4(e) && ipv4_of(e) == address) name = e->ifa_name;
    if (!name) return std::string();
    for (const ifaddrs* e = list; e; e = e->ifa_next) {
        if (!e->ifa_addr || e->ifa_addr->sa_family != AF_PACKET || std::strcmp(e->ifa_name, name) != 0) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(e->ifa_addr);
        // The length the kernel reports may exceed the room in sll_addr, so reading stops at the
        // end of the array.
        const size_t length = link->sll_halen <= sizeof link->sll_addr ? link->sll_halen : sizeof link->sll_addr;
        return format_hardware_address(link->sll_addr, length);
    }
    return std::string();
}

// The interface whose first IPv4 address is the given one; null when there is none.
const char* interface_with_first_address(const ifaddrs* list, uint32_t address)
{
    std::set<std::string> seen;
    for (const ifaddrs* e = list; e; e = e->ifa_next) {
        // The insert succeeds only for the first IPv4 entry of a name, so an interface's further
        // addresses are skipped and never match.
        if (!is_ipv4(e) || !seen.insert(e->ifa_name).second) continue;
        if (ipv4_of(e) == address) return e->ifa_name;
    }
    return nullptr;
}

// The local address of a UDP socket connected toward the server; empty when there is no route.
std::string routed_local_ip(uint32_t server)
{
    // Connecting a datagram socket makes the kernel choose a route and bind a source address,
    // which getsockname then reads back.
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return std::string();
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = server;
    peer.sin_port = htons(kProbePort);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    std::string text;
    if (connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        text = ip_to_string(local.sin_addr.s_addr);
    close(s);
    return text;
}

// The machine's IPv4 addresses on interfaces that are up, loopback left out, in interface order.
std::vector<local_address> machine_addresses()
{
    std::vector<local_address> addresses;
    const interface_list list = read_interfaces();
    for (const ifaddrs* e = list.get(); e; e = e->ifa_next) {
        if (!is_ipv4(e) || !(e->ifa_flags & IFF_UP) || (e->ifa_flags & IFF_LOOPBACK)) continue;
        const std::string text = ip_to_string(ipv4_of(e));
        // Both lookups read the interface list again, so an interface that disappears in between
        // yields empty texts here.
        addresses.push_back({text, get_mac_address(text), get_adapter_gateway(text)});
    }
    return addresses;
}

// Four 16-bit numbers joined by '.' and ended by a NUL, starting at text[at].
std::string parse_version(const std::string& text, size_t at)
{
    constexpr int kParts = 4;
    constexpr unsigned long kPartLimit = 0xFFFF;
    unsigned long parts[kParts] = {};
    for (int i = 0; i < kParts; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != '.') return std::string();
            ++at;
        }
        const size_t start = at;
        // At most five digits are taken, so a part cannot overflow before the range check. A sixth
        // digit fails the test for '.' or NUL that follows, and 70000 is refused by the limit.
        while (at < text.size() && at - start < 5 && std::isdigit(static_cast<unsigned char>(text[at])))
            parts[i] = parts[i] * 10 + static_cast<unsigned long>(text[at++] - '0');
        if (at == start || parts[i] > kPartLimit) return std::string();
    }
    // The NUL must be present in the text itself; a version cut off by the end of the file is
    // refused.
    if (at >= text.size() || text[at] != '\0') return std::string();
    char version[32];
    std::snprintf(version, sizeof version, "%lu.%lu.%lu.%lu", parts[0], parts[1], parts[2], parts[3]);
    return version;
}

}  // namespace

std::string ip_to_string(uint32_t address)
{
    char text[INET_ADDRSTRLEN];
    in_addr in{};
    in.s_addr = address;
    return inet_ntop(AF_INET, &in, text, sizeof text) ? text : "";
}

uint32_t ip_from_string(const std::string& text)
{
    if (text.empty()) return INADDR_NONE;
    return inet_addr(text.c_str());
}

std::string int_to_text(int32_t value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string get_local_ip(uint32_t server)
{
    // The routed address is preferred because it is the one the kernel would use toward this
    // server.
    const std::string routed = routed_local_ip(server);
    if (!routed.empty()) return routed;
    return choose_local_ip(machine_addresses());
}

std::string choose_local_ip(const std::vector<local_address>& addresses)
{
    if (addresses.empty()) return kNoAddress;
    // These point into the caller's vector, which stays unchanged during the call, so no text is
    // copied until one is chosen.
    const std::string* private_with_gateway = nullptr;
    const std::string* private_without_gateway = nullptr;
    const std::string* public_without_gateway = nullptr;
    for (const local_address& a : addresses) {
        if (a.mac.empty() || a.mac == "00-00-00-00-00-00") continue;
        const bool is_private = is_private_ip(a.address);
        if (!a.gateway.empty()) {
            // Nothing ranks above a public address with a gateway, so the search ends here.
            if (!is_private) return a.address;
            if (!private_with_gateway) private_with_gateway = &a.address;
        } else if (is_private) {
            if (!private_without_gateway) private_without_gateway = &a.address;
        } else {
            // Overwritten on purpose of the rule that the last such address wins, unlike the two
            // private candidates, which keep their first.
            public_without_gateway = &a.address;
        }
    }
    for (const std::string* chosen : {private_with_gateway, public_without_gateway, private_without_gateway})
        if (chosen) return *chosen;
    // Reached when all entries were passed over for lack of a hardware address; the first is still
    // better than none.
    return addresses.front().address;
}

std::string get_mac_address(const std::string& address)
{
    uint32_t ip = 0;
    if (!parse_ipv4(address, ip)) return std::string();
    const interface_list list = read_interfaces();
    const std::string local = local_hardware_address(list.get(), ip);
    // The machine's own interfaces are asked first, since the ARP cache holds neighbours and not
    // the machine itself.
    if (!local.empty()) return local;
    platform::input_file arp(kArpTablePath);
    return format_hardware_address(arp_table_hardware_address(arp, ip));
}

std::string get_adapter_gateway(const std::string& address)
{
    uint32_t ip = 0;
    if (!parse_ipv4(address, ip)) return std::string();
    const interface_list list = read_interfaces();
    // Only an interface's first IPv4 address matches, so a secondary address gives an empty text
    // even if the interface has a gateway.
    const char* name = interface_with_first_address(list.get(), ip);
    if (!name) return std::string();
    platform::input_file routes(kRouteTablePath);
    const uint32_t gateway = route_table_default_gateway(routes, name);
    return gateway ? ip_to_string(gateway) : std::string();
}

bool is_private_ip(const std::string& address)
{
    constexpr size_t kShortest = 7;  // shorter texts are never private
    if (address.size() < kShortest) return false;
    const size_t first_dot = address.find('.');
    const std::string first = address.substr(0, first_dot);
    // Without a second dot the length computed here is huge and substr cuts it at the end of the
    // text. For 172.20.x.x the parts are "172" and "20", and 20 lies within 16..31.
    const std::string second = first_dot == std::string::npos
                                   ? std::string()
                                   : address.substr(first_dot + 1, address.find('.', first_dot + 1) - first_dot - 1);
    if (first == "10") return true;
    if (first == "192") return second == "168";
    if (first == "172") {
        // A second part without leading digits gives 0, which is outside the range and so not
        // private.
        const int value = std::atoi(second.c_str());
        return value >= 16 && value <= 31;
    }
    return false;
}

// Searches the file in 64 KiB chunks for the key and returns the first version after it that
// parses. A tail of the window is carried over between reads, so a marker that crosses a chunk
// border is still found while memory stays bounded.
std::string get_file_version(const std::string& path)
{
    constexpr size_t kChunk = 64 * 1024;
    constexpr size_t kKeyLength = sizeof ORVANTEL_FILE_VERSION_KEY - 1;
    constexpr size_t kLongestVersion = sizeof "65535.65535.65535.65535";  // with its NUL
    platform::input_file file(path);
    if (!file) return std::string();

    std::string window;  // unread tail of the previous chunk, then the new chunk
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    for (;;) {
        file.read(chunk.get(), kChunk);
        const size_t got = static_cast<size_t>(file.gcount());
        // A short read marks the end. A file whose size is an exact multiple of the chunk takes
        // one more read, which gets 0 bytes.
        const bool at_end = got < kChunk;
        window.append(chunk.get(), got);

        size_t key = 0;
        while ((key = window.find(ORVANTEL_FILE_VERSION_KEY, key)) != std::string::npos) {
            // The longest version needs 24 bytes after the key, its NUL included. With fewer
            // available and more file to come, parsing now could reject a version that is merely
            // cut; the break leaves key set so that the tail is kept from there.
            if (!at_end && window.size() - key < kKeyLength + kLongestVersion) break;  // read on first
            const std::string version = parse_version(window, key + kKeyLength);
            if (!version.empty()) return version;
            // This key had no valid version behind it, so the search resumes one byte further on.
            ++key;
        }
        if (at_end) return std::string();
        // Keep what may still begin a marker: a key found too near the end, or a key cut in two.
        const size_t keep_from =
            key != std::string::npos ? key : window.size() - std::min(window.size(), kKeyLength - 1);
        window.erase(0, keep_from);
    }
}

std::string now_string() { return now_datetime_string(); }


}  // namespace quorvex
