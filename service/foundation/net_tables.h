#pragma once
// Readers of the kernel's neighbour and routing tables, in the text form of /proc/net/arp and
// /proc/net/route. They take a stream so that any table text can be read.

#include <cstdint>
#include <istream>
#include <string>

namespace quorvex {

constexpr const char* kArpTablePath = "/proc/net/arp";
constexpr const char* kRouteTablePath = "/proc/net/route";

// The hardware address text ("aa:bb:cc:dd:ee:ff") of a completed entry for the address (network
// order); empty when there is none.
std::string arp_table_hardware_address(std::istream& table, uint32_t address);

// The gateway (network order) of the first default route through the interface that is up and
// goes through a gateway; 0 when there is none.
uint32_t route_table_default_gateway(std::istream& table, const std::string& interface_name);

}  // namespace quorvex
