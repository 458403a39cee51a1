#pragma once
// Helpers about the local machine and its network. IPv4 addresses are held as 32-bit values in
// network byte order; these turn them into text and back. None keeps state; any thread may call.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex {

std::string ip_to_string(uint32_t address);        // dotted decimal, as inet_ntoa gives it
uint32_t ip_from_string(const std::string& text);  // inet_addr; INADDR_NONE for an empty or unreadable text

// The value in decimal, as an output string stream writes it.
std::string int_to_text(int32_t value);

// The dotted local address to report to the server (network order); "0.0.0.0" when none is found.
std::string get_local_ip(uint32_t server);

// The hardware address of a local or neighbouring IPv4 address as "AA-BB-CC-DD-EE-FF"; the empty
// text when the machine does not know it (neighbours are read from the ARP cache, nothing is sent).
std::string get_mac_address(const std::string& address);

// The default gateway of the interface whose first IPv4 address is the given text; empty when no
// interface has that address or its interface has no gateway.
std::string get_adapter_gateway(const std::string& address);

// 10.x, 172.16.x to 172.31.x and 192.168.x, judged on the text's first two parts.
bool is_private_ip(const std::string& address);

// The version a program file of the project carries (see file_version.h) as "%d.%d.%d.%d"; the
// empty text for a file without one or one that cannot be read.
std::string get_file_version(const std::string& path);

// The local time now as "%4d-%02d-%02d %02d:%02d:%02d".
std::string now_string();


// One of the machine's IPv4 addresses with what get_local_ip weighs about it.
struct local_address {
    std::string address;  // dotted
    std::string mac;      // get_mac_address of it
    std::string gateway;  // get_adapter_gateway of it
};

// get_local_ip's choice among the machine's addresses when no route to the server is found: a
// public address with a gateway, else the first private one with a gateway, else the last public
// one without, else the first private one without, else the first address. Addresses without a
// hardware address (empty or all zeros) are passed over. "0.0.0.0" for an empty list.
std::string choose_local_ip(const std::vector<local_address>& addresses);

}  // namespace quorvex
