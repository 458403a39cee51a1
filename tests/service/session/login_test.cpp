#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/switchover_messages.h"
#include "service/session/agent_states.h"
#include "service/session/login_flow_support.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvex;
using namespace platform_sim;
using session_test::login_fixture;

TEST(LoginFlow, Probe)
{
    login_fixture f;
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    for (const std::string& e : f.events()) std::cout << e << "\n";
    for (const char* r : {roles::redirect, roles::login, roles::register_server, roles::acd, roles::heart_beat})
        for (const auto& m : f.role(r).received()) std::cout << r << " " << m.msg_class << "," << m.msg_type << "\n";
}

}  // namespace
