#pragma once
// The desktop's IPv4 helpers: name resolution, the machine's preferred address, hardware addresses and
// gateways, the private-address test and a test that tells reliable-UDP control datagrams from
// application data. Address texts are dotted decimal; address values are in network byte order.

#include "service/foundation/resolve_host.h"

#include <cstddef>
#include <cstdint>
#include <string>

// How long a name may take to resolve.
constexpr int32_t kResolveTimeoutMs = 5000;

// The first IPv4 address of the name as dotted text. A name that does not resolve in time gives the
// empty text and one log line: a failure is never reported as an address.
std::string ConvertHostName2IP(const std::string& host);
std::string ConvertHostName2IP(const std::string& host, const quorvex::host_resolver& resolve);

// The machine's preferred address: of the host name's addresses that have a hardware address, a public
// one with a gateway, else the first private one with a gateway, else the last public one without, else
// the first private one without, else the first address. Empty when the host name does not resolve.
std::string GetLocalIp();

std::string GetMacByArp(const std::string& address);        // "AA-BB-CC-DD-EE-FF", or empty
std::string GetAdapterGateway(const std::string& address);  // of the interface whose first address it is
bool IsPrivateIp(const std::string& address);                // RFC 1918
// The hardware address of the n-th interface (0 the first) that has one, as "AABB-CCDD-EEFF"; empty when
// there is none.
std::string GetMacByNetbios(int32_t adapter);
// Prints every interface with its addresses to standard output (in place of a system tool's report).
void RunIpconfig();

// False for 7 bytes or fewer and for the transport's keep-alive ("HartPack") and header ("CreditUD").
bool IsAppDatagram(const void* buffer, size_t length);

std::string IpToString(uint32_t address);
uint32_t IpTextToAddress(const std::string& text);  // INADDR_NONE for an empty or unreadable text
uint16_t HostToNetShort(uint16_t value);
uint16_t NetToHostShort(uint16_t value);
