#pragma once
// The fail-over (one-key switch) service exchange: the request that names the servers the agent
// now uses, and the parse of the register server's answer, which may move them.

#include "service/session/requests.h"

#include "service/protocol/conf.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex {

// {"ServiceInfo":[{"id":..,"ip":"<address as a decimal number>","port":..,"type":..},...]} with keys
// in ascending order, no blanks and one line feed at the end; "null\n" for no kinds.
std::string one_key_switch_service_json(const std::vector<int32_t>& kinds, conf& c);

void send_one_key_switch_get_service(uint32_t ip, uint16_t port, const transaction_ptr& t,
                                     const std::vector<int32_t>& kinds, conf& c);
void send_one_key_switch_get_service_nowait(uint32_t ip, uint16_t port, const transport_ptr& transport,
                                            const std::vector<int32_t>& kinds, conf& c);

// Reads the answer's service list into the configuration. False, with the configuration unchanged,
// when the list is empty, "null\n" or not a JSON object.
bool parse_one_key_switch_service_list(const char* data, int32_t length, conf& c);

}  // namespace quorvex
