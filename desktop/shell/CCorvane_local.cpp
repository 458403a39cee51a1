// The methods the desktop calls that the service has no handler for (3, 33, 62, 66, 74, 76, 90),
// served here where their meaning is plain, else refused with a log line; and the two whose shape
// differs on the link (104, 14 after 90).

#include "desktop/shell/CCorvane.h"
#include "desktop/shell/corvane_invoke.h"

#include "service/protocol/control_link_ids.h"

#include <json/json.h>

using namespace quorvex;

namespace {

// The kinds of dial target ActionAgentOutDial takes.
enum dial_target_kind : int16_t {
    kOwnDepartment = 1, kOwnDepartmentAgent = 2, kDepartment = 3, kAgent = 4, kPhoneNumber = 5, kExtension = 6
};

}  // namespace

bool CCorvane::IsServed(int32_t dispid)
{
    return dispid != dispidActionReset && dispid != dispidActionSendSMS && dispid != dispidActionSendStrMsg &&
           dispid != dispidGetTransferToIVRParamsInfo;
}

void CCorvane::ActionReset() { refuse("ActionReset"); }

void CCorvane::ActionSendSMS(const std::string&, const std::string&) { refuse("ActionSendSMS"); }

void CCorvane::ActionSendStrMsg(const std::string&, const std::string&) { refuse("ActionSendStrMsg"); }

// An out-dial by kind is the dial method of that kind.
void CCorvane::ActionAgentOutDial(const std::string& number, int16_t kind)
{
    switch (kind) {
    case kOwnDepartment:
    case kDepartment: ActionCallDepartment(number); break;
    case kOwnDepartmentAgent:
    case kAgent: ActionCallOtherAgent(number); break;
    case kPhoneNumber: ActionCallPstn(number); break;
    case kExtension: ActionCallExtNum(number); break;
    default: log("corvane: ActionAgentOutDial with kind " + std::to_string(kind) + " refused"); break;
    }
}

// The service has no source of the IVR lists: no choices.
std::string CCorvane::GetTransferToIVRParamsInfo()
{
    refuse("GetTransferToIVRParamsInfo");
    return std::string();
}

// The service reads Config.ini afresh at every use of a setting, so a saved file is already in force.
void CCorvane::ActionUpdateSettings() {}

// The reason is kept for the ActionPark that follows; the service parks with reason 0 whatever the
// reason, so the break starts and the chosen reason is logged.
void CCorvane::SetParkReason(int16_t n) { park_reason_ = n; }

void CCorvane::ActionPark()
{
    if (park_reason_ >= 0) log("corvane: park with reason " + std::to_string(park_reason_) + " (the service parks with reason 0)");
    park_reason_ = -1;
    invoke(dispidActionPark, "ActionPark");
}

// The service takes one text: {"name": name, "param": value}.
void CCorvane::ActionSendCmd(const std::string& name, const std::string& value)
{
    Json::Value command(Json::objectValue);
    command["name"] = name;
    command["param"] = value;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    invoke(dispidActionSendCmd, "ActionSendCmd", Json::writeString(writer, command));
}
