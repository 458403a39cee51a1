/*
 * Holds the fixed table from which a role's default address is formed, by appending its host
 * number to the configured prefix.
 */
#include "tools/platform_sim/platform_config.h"

namespace platform_sim {

// The table is built once, on the first call, so the returned reference stays valid until static
// destruction at exit.
const std::vector<role_place>& role_places()
{
    static const std::vector<role_place> places = {
        {roles::redirect, 2, 8762},          {roles::redirect_alt, 2, 28000},
        {roles::login, 3, 11000},            {roles::register_server, 4, 18000},
        {roles::heart_beat, 5, 18100},       {roles::acd, 6, 13000},
        {roles::user_state, 7, 21000},       {roles::gateway_manager, 8, 25000},
        {roles::area_code, 9, 12581},        {roles::data_center, 10, 36000},
        {roles::text_chat, 11, 27000},       {roles::transmit_relay, 12, 19000},
        {roles::data_trans, 13, 18300},      {roles::record, 14, 18200},
        {roles::route_select, 15, 18400},    {roles::guide, 16, 12000},
        {roles::gateway, 17, 30000},         {roles::dial_check, 18, 8080},
        {roles::peer_agent, 19, 18500},      {roles::peer_media, 19, 30000},
        {roles::collector, 20, 38001},       {roles::monitor, 21, 9100},
    };
    return places;
}

}  // namespace platform_sim
