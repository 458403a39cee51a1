#pragma once
// The ACD's talking-agent list ("name(...),address,port|..."), which tells a supervisor where the
// service of each talking agent is reached and tells a monitored agent which supervisors may
// listen in. Address and port are decimal numbers of the network-order values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvex {

// The role in the company whose lists are company-wide and carry a leading extra item.
constexpr int32_t kCompanyWideRole = 4;

struct talking_agent {
    std::string name;
    uint32_t ip = 0;    // network order
    uint16_t port = 0;  // network order
};

// Appends the list's entries, empty ones skipped.
void append_talking_agent_entries(const std::string& list, std::vector<std::string>& entries);
// One entry; a malformed one is logged and gives nothing. With the company-wide role an entry of
// four items drops its first.
std::optional<talking_agent> parse_talking_agent(const std::string& entry, bool company_wide);

// A decimal number at the text's start; 0 when none can be read.
uint32_t string_to_ulong(const std::string& text);
uint16_t string_to_ushort(const std::string& text);

// The scope of a talking-agent query: the whole company for the company-wide role, else the agent's
// first group entry (empty when it has none).
class conf;
std::string talking_agent_scope(const conf& c);

}  // namespace quorvex
