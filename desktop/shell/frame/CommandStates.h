#pragma once
// When each tool-bar command can be pressed and whether its button shows: one rule per command, a
// pure function of the agent's state, the login type and a few marks and settings. The frame applies
// the rules to its buttons after every change and tests a posted command against its rule before
// running it.

#include <string>

enum class ButtonShow { AsIs, Shown, Hidden };

struct CommandState {
    bool enabled = true;
    ButtonShow show = ButtonShow::AsIs;
};

struct CommandInputs {
    int state = 0;           // agent state 0..17
    bool logged_in = false;  // the frame's mark and the control's logged-on flag (the rules' common check)
    bool frame_logged_in = false;
    bool login_window = true;  // the login window exists
    bool bound_phone = false;  // the setting LoginType is 1
    int login_type = 0;        // the session's login type (1 bound phone)
    int agent_type = 0;
    int toolbar_mode = 0;
    int ivr_return = -1;
    int call_party_type = 0;
    bool outside_party = false, incoming_call = false, hold_banned = false, pay_conference = false;
    bool sms_right = false, conference_right = false;
    bool one_key_to_phone = false, phone_number_set = false;
    bool features_fetched = false, video_channel = false;
    bool reset_served = false;  // the service offers the reset
    bool tab_has_view = false, can_go_back = false, can_go_forward = false;
};

// The rule of a command; a command without a rule (810-819, for example) is always enabled, as is.
CommandState CommandRule(int id, const CommandInputs& in);
bool HasCommandRule(int id);

// Whether the tool-bar dial classifies the number edit's text (1) or dials it as an outside number (0):
// kept by the dial rule in the states where it decides.
bool AnalyzeTargetFlag(const std::string& typed, bool bound_phone, int state, int out_dial_mode);

// The tool bar's mode (0 phone, 1 online service only, 2 neither): from the feature switches once they
// have been fetched, else from the channels the platform named at the login.
int ToolbarModeOf(bool switches_fetched, bool phone_switch, bool package_switch, bool phone_channel, bool web_chat);
