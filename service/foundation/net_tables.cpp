/*
 * Picks single facts out of the kernel's text tables: a neighbour's hardware address and an
 * interface's default gateway. Both readers skip the title line, split the rest into columns and
 * return at the first row that passes their tests. Rows that are too short or unreadable are
 * passed over, and an empty or failed stream gives the not-found result.
 */
#include "service/foundation/net_tables.h"

#include <arpa/inet.h>
#include <net/if_arp.h>
#include <net/route.h>

#include <sstream>

namespace quorvex {

namespace {

bool read_hex(const std::string& text, unsigned long& value)
{
    // The whole text must be a hexadecimal number: "0x2" and "0003" are accepted, "12z" is not
    // because reading stops before the end.
    if (text.empty()) return false;
    std::istringstream in(text);
    in >> std::hex >> value;
    return !in.fail() && in.eof();
}

}  // namespace

std::string arp_table_hardware_address(std::istream& table, uint32_t address)
{
    std::string line;
    std::getline(table, line);  // column titles
    while (std::getline(table, line)) {
        std::istringstream columns(line);
        std::string ip, hw_type, flags_text, hardware;
        if (!(columns >> ip >> hw_type >> flags_text >> hardware)) continue;
        in_addr entry{};
        unsigned long flags = 0;
        if (inet_pton(AF_INET, ip.c_str(), &entry) != 1 || entry.s_addr != address) continue;
        // Without ATF_COM the kernel has not resolved the neighbour yet, so the hardware column is
        // not usable.
        if (!read_hex(flags_text, flags) || !(flags & ATF_COM)) continue;
        return hardware;
    }
    return std::string();
}

uint32_t route_table_default_gateway(std::istream& table, const std::string& interface_name)
{
    std::string line;
    std::getline(table, line);  // column titles
    while (std::getline(table, line)) {
        std::istringstream columns(line);
        std::string name, destination_text, gateway_text, flags_text, refcnt, use, metric, mask_text;
        if (!(columns >> name >> destination_text >> gateway_text >> flags_text >> refcnt >> use >> metric >> mask_text))
            continue;
        if (name != interface_name) continue;
        unsigned long destination = 0, gateway = 0, flags = 0, mask = 0;
        if (!read_hex(destination_text, destination) || !read_hex(gateway_text, gateway) ||
            !read_hex(flags_text, flags) || !read_hex(mask_text, mask))
            continue;
        // The mask has to be checked as well: a route covering the lower half of the address space
        // also has destination 0, but its mask is not 0.
        const bool default_route = destination == 0 && mask == 0;
        const bool through_gateway = (flags & RTF_UP) && (flags & RTF_GATEWAY) && gateway != 0;
        // The kernel prints the address word as it lies in memory: network order read natively.
        if (default_route && through_gateway) return static_cast<uint32_t>(gateway);
    }
    return 0;
}

}  // namespace quorvex
