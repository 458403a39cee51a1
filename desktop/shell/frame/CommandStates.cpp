/*
 * Decides from a command id and a snapshot of inputs whether the command is enabled and whether
 * its button is shown, hidden or left as it is. CommandRule lets ids without a rule through as
 * enabled, settles a few ids itself, and hands the others to rule() only when logged_in is set.
 * The functions keep no state, so equal inputs give equal answers. ToolbarModeOf yields a mode on
 * the same 0 to 2 scale that the rules test.
 */
#include "desktop/shell/frame/CommandStates.h"

#include "desktop/shell/frame/DialTargets.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Compared with the plain int in CommandInputs::state, so the order is the meaning: NoLogin is 0,
// Ringing 2. Inserting a value in the middle shifts all that follow.
enum State {
    NoLogin, Waiting, Ringing, Parking, Talking, OpTalking, ForeProcess, BackProcess, Holding, Held, Dialing,
    DialUnderHold, TalkUnderHold, ConnSucc_NoSend, PreDial, ConferencePreside, ConferenceJoin, IVRnWait
};

constexpr CommandState on{true, ButtonShow::Shown};
constexpr CommandState off_shown{false, ButtonShow::Shown};
constexpr CommandState off_hidden{false, ButtonShow::Hidden};
// AsIs changes only the enabled half of the answer and leaves the button's visibility alone.
constexpr CommandState off{false, ButtonShow::AsIs};
constexpr CommandState on_as_is{true, ButtonShow::AsIs};

bool in(int state, std::initializer_list<int> states)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

CommandState enabled_if(bool on_, ButtonShow show = ButtonShow::AsIs) { return {on_, show}; }

bool no_phone(const CommandInputs& in_) { return in_.toolbar_mode == 1 || in_.toolbar_mode == 2; }

// The agent type is tested before the toolbar mode, so type 1 in mode 2 gives a disabled button
// with its visibility untouched, not a hidden one. When Talking, a bound phone keeps the button
// visible but disabled; otherwise it is hidden.
CommandState dial(const CommandInputs& c)
{
    if (c.agent_type == 1) return off;
    if (no_phone(c)) return off_hidden;
    const int s = c.state;
    if (in(s, {Waiting, ForeProcess, BackProcess, Holding})) return on;
    if (s == Talking) return c.bound_phone ? off_shown : off_hidden;
    if (in(s, {Ringing, OpTalking, Held, PreDial})) return off_hidden;
    return off_shown;
}

// The toolbar mode counts only in Ringing and Parking; the later states ignore it. A bound phone
// disables the button during a call but leaves it in view.
CommandState hang_up(const CommandInputs& c)
{
    const int s = c.state;
    if (in(s, {Ringing, Parking})) return no_phone(c) ? off_hidden : off_shown;
    if (in(s, {Talking, OpTalking, Held, Dialing, DialUnderHold, TalkUnderHold, ConnSucc_NoSend}))
        return enabled_if(!c.bound_phone, ButtonShow::Shown);
    if (in(s, {ConferencePreside, ConferenceJoin})) return on;
    return off_hidden;
}

CommandState answer(const CommandInputs& c)
{
    // Returns before bound_phone is looked at: mode 1 while Ringing enables the button even with a
    // bound phone, whereas mode 0 would show it disabled.
    if (no_phone(c)) return c.state == Ringing ? on : off_hidden;
    if (c.state == Ringing) return enabled_if(!c.bound_phone, ButtonShow::Shown);
    if (in(c.state, {OpTalking, Held, Dialing, DialUnderHold, TalkUnderHold})) return off_shown;
    return off_hidden;
}

// Each rule past the common check; the common check is CommandRule's.
CommandState rule(int id, const CommandInputs& c)
{
    const int s = c.state;
    switch (id) {
    case 481: return dial(c);
    case 483:
        if (c.toolbar_mode == 2) return off;
        return s == Waiting ? on : s == Parking ? off_hidden : off_shown;
    case 504:
        if (s == Parking) return enabled_if(c.agent_type != 1, ButtonShow::Shown);
        // In BackProcess the command stays enabled although its button is hidden.
        return s == BackProcess ? CommandState{true, ButtonShow::Hidden} : off_hidden;
    case 485: return hang_up(c);
    case 487: return answer(c);
    case 495:
        if (c.agent_type == 1) return off;
        if (no_phone(c)) return off_hidden;
        return s == Waiting ? on : in(s, {NoLogin, IVRnWait}) ? off_shown : off_hidden;
    case 496: return in(s, {ForeProcess, BackProcess}) ? on : off_hidden;
    case 500:
        if (no_phone(c)) return off_hidden;
        if (s == Talking) return enabled_if(c.outside_party && !c.bound_phone && !c.hold_banned, ButtonShow::Shown);
        return s == OpTalking ? off_shown : off_hidden;
    case 506: return s == Holding ? on : off_hidden;
    case 488: return enabled_if(s == TalkUnderHold);
    case 577:
        if (c.login_type == 1 || c.bound_phone || !c.one_key_to_phone || !c.phone_number_set) return off;
        return enabled_if(s == Talking && (c.call_party_type == 0 || c.call_party_type == 2));
    case 578:
        if (c.bound_phone || (c.ivr_return != 0 && c.ivr_return != 1) || !c.incoming_call) return off;
        if (no_phone(c)) return off_hidden;
        return enabled_if(s == Talking && c.outside_party, ButtonShow::Shown);
    case 756:
        if (c.bound_phone || !c.incoming_call) return off;
        if (no_phone(c)) return off_hidden;
        return enabled_if(s == Talking && c.outside_party);
    case 737: return enabled_if(in(s, {Talking, TalkUnderHold}));
    case 738: return enabled_if(!(s == ConferencePreside && c.pay_conference));
    case 854:
        if (!c.conference_right) return off;
        if (no_phone(c)) return off_hidden;
        return s == TalkUnderHold ? on : in(s, {ConferencePreside, ConferenceJoin}) ? off_hidden : off_shown;
    case 855:
        if (!c.conference_right) return off;
        if (no_phone(c)) return off_hidden;
        return s == ConferencePreside ? on : s == ConferenceJoin ? off_shown : off_hidden;
    case 491:
        if (c.agent_type == 1 || s == NoLogin) return off;
        if (c.toolbar_mode == 2) return off;
        return c.sms_right ? on : off_hidden;
    case 785:
        if (c.agent_type == 1 || s == NoLogin || c.toolbar_mode == 2) return off;
        return on_as_is;
    case 787:
        if (c.agent_type == 1 || s == NoLogin) return off;
        return enabled_if(in(s, {Waiting, ForeProcess, BackProcess, Holding}));
    case 325:
    case 335: return enabled_if(c.toolbar_mode != 2);
    case 751:
    case 1080:
        if (s == NoLogin || c.toolbar_mode == 2) return off;
        // Until the features are fetched the command is enabled whatever video_channel says;
        // afterwards video_channel decides.
        return enabled_if(!c.features_fetched || c.video_channel);
    default: return on_as_is;
    }
}

// Must list each id that has a case in rule() or CommandRule. One left out is answered as enabled
// before either switch is reached, even when logged out.
constexpr int kRuled[] = {481, 483, 504, 485, 487, 495, 496, 500, 506, 488, 577, 578, 756, 737, 738,
                          854, 855, 491, 576, 785, 749, 787, 325, 335, 751, 1080, 355, 356};

}  // namespace

bool HasCommandRule(int id) { return std::find(std::begin(kRuled), std::end(kRuled), id) != std::end(kRuled); }

CommandState CommandRule(int id, const CommandInputs& c)
{
    if (!HasCommandRule(id)) return on_as_is;
    // These cases come before the logged_in test, so they can enable a command while it is false;
    // 749 asks for frame_logged_in instead.
    switch (id) {
    case 355: return enabled_if(c.tab_has_view && c.can_go_back);
    case 356: return enabled_if(c.tab_has_view && c.can_go_forward);
    case 576:
        if (!c.login_window || c.toolbar_mode == 2 || c.bound_phone) return off;
        return enabled_if(in(c.state, {Waiting, Parking, ForeProcess, BackProcess}));
    case 749: return enabled_if(c.reset_served && c.frame_logged_in && c.toolbar_mode != 2);
    default: return c.logged_in ? rule(id, c) : off;
    }
}

// With a bound phone the typed text is ignored and only Holding gives false. Without one the state
// is ignored: e-mail and extension targets pass in any mode, and other text needs a nonzero
// out_dial_mode.
bool AnalyzeTargetFlag(const std::string& typed, bool bound_phone, int state, int out_dial_mode)
{
    if (bound_phone) return state != Holding;
    if (IsEmailTarget(typed) || IsExtensionTarget(typed)) return true;
    return out_dial_mode != 0;
}

// Once the switches are fetched the channels no longer count: phone_switch off and package_switch
// on give 1 even if phone_channel is true. Before that, phone_channel gives 0, web_chat alone 1,
// neither 2.
int ToolbarModeOf(bool switches_fetched, bool phone_switch, bool package_switch, bool phone_channel, bool web_chat)
{
    if (switches_fetched) return phone_switch ? 0 : package_switch ? 1 : 2;
    return phone_channel ? 0 : web_chat ? 1 : 2;
}
