#pragma once
// The call dialogs' tests: one application, a control that records what the dialogs ask of it, the
// message boxes they show, the language packages, and screenshots under the build folder.

#include "desktop/shell/corvane_fixture.h"

#include "desktop/browsers_dialogs/dialogs/AgentPanel.h"
#include "desktop/browsers_dialogs/dialogs/DialogKit.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/ResourceLoader.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace dialogs_test {

// The one application of the program, shared with the control front's fixture.
inline QApplication& app() { return shell_test::app(); }

inline void use_language(const char* package)
{
    app();
    const std::string path = (std::filesystem::path(ORVANTEL_DESKTOP_RESOURCES_DIR) / package).string();
    ASSERT_EQ(ResourceLoader::GetInstance().Load(path), 0);
    SetDesktopTextSource([](const std::string& section, const std::string& key) {
        return ResourceLoader::GetInstance().GetString(section, key);
    });
}

inline void screenshot(QWidget& w, const std::string& name)
{
    const QString dir = QString(ORVANTEL_SCREENSHOTS_DIR) + "/dialogs";
    QDir().mkpath(dir);
    w.grab().toImage().save(dir + "/" + QString::fromStdString(name) + ".png");
}

// Each call as one line: "dtmf 49", "sms 1|2 hi", "chat hi", "cmd name value", "ivr text 1 lang type 0".
struct recording_panel : IAgentPanel {
    std::vector<std::string> calls;
    bool sms_served = true;
    std::optional<std::string> ivr_params = std::string();

    bool ActionSendDTMF(int16_t key) override { return record("dtmf " + std::to_string(key)); }
    bool ActionGetFullFreeAgentInfo() override { return record("free agents"); }
    bool ActionAgentOutDial(const std::string& target, int16_t kind) override
    {
        return record("outdial " + target + " " + std::to_string(kind));
    }
    bool ActionSendSMS(const std::string& numbers, const std::string& text) override
    {
        return sms_served && record("sms " + numbers + " " + text);
    }
    bool ActionSendChat(const std::string& text) override { return record("chat " + text); }
    bool ActionSendCmd(const std::string& name, const std::string& value) override { return record("cmd " + name + " " + value); }
    bool ActionTransferToIVR(const std::string& text, int32_t flag, const std::string& language,
                             const std::string& business_type, int16_t mode) override
    {
        return record("ivr " + text + " " + std::to_string(flag) + " " + language + " " + business_type + " " +
                      std::to_string(mode));
    }
    std::optional<std::string> GetTransferToIVRParamsInfo() override { return ivr_params; }

    bool record(std::string call)
    {
        calls.push_back(std::move(call));
        return true;
    }
};

struct box_log {
    std::vector<std::pair<std::string, std::string>> shown;  // title, text
    call_dialogs::message_box function()
    {
        return [this](const std::string& title, const std::string& text, int) {
            shown.emplace_back(title, text);
            return 1;
        };
    }
};

}  // namespace dialogs_test
