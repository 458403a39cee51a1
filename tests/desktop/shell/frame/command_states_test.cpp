// Which tool-bar command can be pressed and whether its button shows, for every command in every
// agent state, in both login types; the tool-bar modes without a phone; the dial's target analysis.

#include "desktop/shell/frame/CommandStates.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// One letter per agent state 0..17: S enabled and shown, s disabled and shown, h disabled and hidden,
// H enabled and hidden, E enabled as it is, - disabled as it is.
char letter(const CommandState& c)
{
    switch (c.show) {
    case ButtonShow::Shown: return c.enabled ? 'S' : 's';
    case ButtonShow::Hidden: return c.enabled ? 'H' : 'h';
    default: return c.enabled ? 'E' : '-';
    }
}

CommandInputs agent(bool bound_phone)
{
    CommandInputs in;
    in.logged_in = in.frame_logged_in = true;
    in.bound_phone = bound_phone;
    in.login_type = bound_phone ? 1 : 0;
    in.outside_party = in.incoming_call = true;
    in.ivr_return = 1;
    in.sms_right = in.conference_right = true;
    in.one_key_to_phone = in.phone_number_set = true;
    in.reset_served = true;
    return in;
}

std::string row(int id, CommandInputs in)
{
    std::string r;
    for (int s = 0; s < 18; ++s) {
        in.state = s;
        r += letter(CommandRule(id, in));
    }
    return r;
}

struct Row {
    int id;
    const char* computer_phone;
    const char* bound_phone;
};
//                      states: 0 NoLogin .. 17 IVRnWait
const Row kTable[] = {
    {481, "sShshhSSShsssshsss", "sShsshSSShsssshsss"},
    {483, "sSshssssssssssssss", "sSshssssssssssssss"},
    {504, "hhhShhhHhhhhhhhhhh", "hhhShhhHhhhhhhhhhh"},
    {485, "hhssSShhhSSSSShSSh", "hhsssshhhssssshSSh"},
    {487, "hhShhshhhsssshhhhh", "hhshhshhhsssshhhhh"},
    {495, "sShhhhhhhhhhhhhhhs", "sShhhhhhhhhhhhhhhs"},
    {496, "hhhhhhSShhhhhhhhhh", "hhhhhhSShhhhhhhhhh"},
    {500, "hhhhSshhhhhhhhhhhh", "hhhhsshhhhhhhhhhhh"},
    {506, "hhhhhhhhShhhhhhhhh", "hhhhhhhhShhhhhhhhh"},
    {488, "------------E-----", "------------E-----"},
    {577, "----E-------------", "------------------"},
    {578, "ssssSsssssssssssss", "------------------"},
    {756, "----E-------------", "------------------"},
    {737, "----E-------E-----", "----E-------E-----"},
    {738, "EEEEEEEEEEEEEEEEEE", "EEEEEEEEEEEEEEEEEE"},
    {854, "ssssssssssssSsshhs", "ssssssssssssSsshhs"},
    {855, "hhhhhhhhhhhhhhhSsh", "hhhhhhhhhhhhhhhSsh"},
    {491, "-SSSSSSSSSSSSSSSSS", "-SSSSSSSSSSSSSSSSS"},
    {576, "-E-E--EE----------", "------------------"},
    {785, "-EEEEEEEEEEEEEEEEE", "-EEEEEEEEEEEEEEEEE"},
    {749, "EEEEEEEEEEEEEEEEEE", "EEEEEEEEEEEEEEEEEE"},
    {787, "-E----EEE---------", "-E----EEE---------"},
    {325, "EEEEEEEEEEEEEEEEEE", "EEEEEEEEEEEEEEEEEE"},
    {751, "-EEEEEEEEEEEEEEEEE", "-EEEEEEEEEEEEEEEEE"},
};

}  // namespace

TEST(command_states, EveryCommandInEveryStateAndLoginType)
{
    for (const Row& r : kTable) {
        EXPECT_EQ(row(r.id, agent(false)), r.computer_phone) << r.id << " computer phone";
        EXPECT_EQ(row(r.id, agent(true)), r.bound_phone) << r.id << " bound phone";
    }
}

TEST(command_states, NobodyLoggedInDisablesEveryCommandButTheBrowsersAndKeepsTheButtons)
{
    CommandInputs in;
    in.tab_has_view = in.can_go_back = true;
    for (const Row& r : kTable) {
        if (r.id == 576) continue;
        EXPECT_EQ(row(r.id, in), "------------------") << r.id;
    }
    // Settings need only the login window, and the state (NoLogin before any login) disables it.
    EXPECT_FALSE(CommandRule(576, in).enabled);
    EXPECT_TRUE(CommandRule(355, in).enabled);
    EXPECT_FALSE(CommandRule(356, in).enabled);
    // Commands without a rule (the reason menu) always run.
    EXPECT_FALSE(HasCommandRule(812));
    EXPECT_TRUE(CommandRule(812, in).enabled);
}

TEST(command_states, ToolBarWithoutPhone)
{
    CommandInputs mode1 = agent(false), mode2 = agent(false);
    mode1.toolbar_mode = 1;
    mode2.toolbar_mode = 2;
    // The break button follows the state in mode 1 and keeps its visibility, disabled, in mode 2.
    EXPECT_EQ(row(483, mode1), "sSshssssssssssssss");
    EXPECT_EQ(row(483, mode2), "------------------");
    // Answering stays possible (the control rings the agent), the dial and both conference buttons go.
    EXPECT_EQ(row(487, mode1), "hhShhhhhhhhhhhhhhh");
    for (int id : {481, 500, 495, 854, 855}) EXPECT_EQ(row(id, mode1), "hhhhhhhhhhhhhhhhhh") << id;
    // Hang-up and break hide in Ringing and Parking.
    EXPECT_EQ(row(485, mode2).substr(2, 2), "hh");
    for (int id : {576, 785, 749, 325, 751}) EXPECT_FALSE(CommandRule(id, mode2).enabled) << id;
}

TEST(command_states, MarksThatGateACommand)
{
    CommandInputs in = agent(false);
    in.state = 4;
    in.outside_party = false;  // a call between agents
    EXPECT_FALSE(CommandRule(500, in).enabled);
    in.outside_party = true;
    in.hold_banned = true;
    EXPECT_FALSE(CommandRule(500, in).enabled);
    in.state = 15;
    in.pay_conference = true;
    EXPECT_FALSE(CommandRule(738, in).enabled);
    in.conference_right = false;
    EXPECT_EQ(letter(CommandRule(855, in)), '-');
    in.agent_type = 1;
    in.state = 1;
    EXPECT_EQ(letter(CommandRule(481, in)), '-');
    EXPECT_EQ(letter(CommandRule(504, CommandInputs{3, true, true})), 'S');
    in.state = 3;
    EXPECT_EQ(letter(CommandRule(504, in)), 's');
    in = agent(false);
    in.state = 4;
    in.call_party_type = 1;
    EXPECT_FALSE(CommandRule(577, in).enabled);
    in.features_fetched = true;
    EXPECT_FALSE(CommandRule(751, in).enabled);
    in.video_channel = true;
    EXPECT_TRUE(CommandRule(1080, in).enabled);
    // A reset the service does not offer is never pressed, in no state.
    in.reset_served = false;
    EXPECT_EQ(row(749, in), "------------------");
}

TEST(command_states, DialAnalysesTheTargetAsTyped)
{
    // Computer-phone mode with OutDialMode 0: digits and "#" are an extension, digits alone are not.
    EXPECT_TRUE(AnalyzeTargetFlag("8001#", false, 1, 0));
    EXPECT_FALSE(AnalyzeTargetFlag("8001", false, 1, 0));
    EXPECT_FALSE(AnalyzeTargetFlag("a8001#", false, 1, 0));
    EXPECT_TRUE(AnalyzeTargetFlag("7002@corp.example", false, 1, 0));
    EXPECT_FALSE(AnalyzeTargetFlag(" 7002@corp.example", false, 1, 0));  // as typed, not trimmed
    EXPECT_TRUE(AnalyzeTargetFlag("13900001111", false, 1, 1));
    // Bound phone: always, except while holding.
    EXPECT_TRUE(AnalyzeTargetFlag("", true, 1, 0));
    EXPECT_FALSE(AnalyzeTargetFlag("13900001111", true, 8, 0));
}
