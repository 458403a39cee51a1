/*
 * Gives each kind of number its own table and sends the lookups through one shared scan;
 * msg_name() picks among the function, event and message type tables by class.
 */
#include "service/protocol/state_names.h"

#include "service/protocol/msg_numbers.h"
#include "service/protocol/state_name_tables.h"

namespace quorvex {
namespace {

template <int N>
std::string lookup(const enum_name (&table)[N], int32_t value)
{
    // N comes from the array bound declared in state_name_tables.h, so the count cannot differ
    // from the table's size.
    return lookup_enum_name(table, N, value);
}

}  // namespace

std::string dispid_name(int32_t id) { return lookup(kDispidNames, id); }
std::string eventid_name(int32_t id) { return lookup(kEventidNames, id); }
std::string agent_state_name(int32_t state) { return lookup(kAgentStateNames, state); }
std::string agent_calling_name(int32_t result) { return lookup(kAgentCallingNames, result); }
std::string login_type_name(int32_t type) { return lookup(kLoginTypeNames, type); }
std::string party_type_name(int32_t type) { return lookup(kPartyTypeNames, type); }
std::string party_type_name_tabbed(int32_t type) { return lookup(kPartyTypeNamesTabbed, type); }
std::string server_type_name(int32_t kind) { return lookup(kServerTypeNames, kind); }

std::string msg_name(int32_t msg_class, int32_t id)
{
    // The class is tested first, since the id alone does not say which table it belongs to.
    if (msg_class == Class_FuncCall || msg_class == Class_FuncReturn) return dispid_name(id);
    if (msg_class == Class_FuncEvent) return eventid_name(id);
    return msg_type_name(id);
}

}  // namespace quorvex
