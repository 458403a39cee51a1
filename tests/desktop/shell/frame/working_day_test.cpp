// An agent's working day driven only through the main window's own controls, against the service and
// the simulated platform: each press reaches the platform once and the window shows the new state.

#include "frame_fixture.h"

#include "desktop/shell/frame/TelephonyCommands.h"
#include "service/protocol/msg_numbers.h"

#include <QLineEdit>
#include <QMenu>

#include <initializer_list>

using namespace frame_test;
using namespace std::chrono_literals;

struct working_day : login_window {
    CMainFrame& f() { return *dlg->MainFrame(); }
    QWidget* button(int id) { return f().Control(id); }
    platform_sim::media_endpoint::counts gateway()
    {
        return session.sim->gateway().wait_until([](const platform_sim::media_endpoint::counts&) { return true; }, 0ms);
    }
    int state() { return dlg->Session().m_nState; }

    void log_in()
    {
        open();
        type_login("7001", "s3cret");
        ASSERT_TRUE(run_until([&] { return f().isVisible() && state() == 1; }));
        f().Telephony()->SetMessageBox([this](const std::string& title, const std::string& text, int) {
            boxes.emplace_back(title, text);
            return 1;
        });
    }
    // Messages of these types the platform received, in every role.
    size_t seen(std::initializer_list<int32_t> types)
    {
        size_t n = 0;
        for (const char* role : {platform_sim::roles::acd, platform_sim::roles::user_state,
                                 platform_sim::roles::gateway_manager})
            for (const auto& m : session.sim->get(role).received())
                for (int32_t t : types) n += m.msg_type == t && m.msg_class == quorvex::Class_Client;
        return n;
    }
    // Presses the button and waits for the state; the platform received exactly one more request.
    void press(int id, int expected_state, std::initializer_list<int32_t> request = {})
    {
        SCOPED_TRACE(id);
        const size_t before = seen(request);
        ASSERT_TRUE(button(id)->isVisible());
        ASSERT_TRUE(button(id)->isEnabled());
        QTest::mouseClick(button(id), Qt::LeftButton);
        // A second press while the first awaits its answer sends nothing.
        QTest::mouseClick(button(id), Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return state() == expected_state && f().AgentState() == expected_state; }))
            << "state " << state() << " frame " << f().AgentState() << ", IVR return " << dlg->Session().m_nIvrReturn;
        if (request.size() != 0) {
            ASSERT_TRUE(run_until([&] { return seen(request) > before; }));
            QTest::qWait(100);
            EXPECT_EQ(seen(request), before + 1);
        }
    }
    void shot(const std::string& group) { screenshot(f(), "working_day_" + group + "_" + language); }
    // Logged in, then a customer's call rings.
    void ring()
    {
        platform_sim::scripted_call call;
        call.agent = "7001";
        call.after_ready = 0ms;
        ASSERT_TRUE(session.sim->deliver_call(call));
        ASSERT_TRUE(run_until([&] { return state() == 2 && button(487)->isVisible(); }));
    }
    std::string language = "en";
};

TEST_F(working_day, FromLoginToExitThroughTheToolBar)
{
    log_in();
    shot("waiting");
    // Break with a reason from the menu, then ready.
    const size_t reported = seen({quorvex::Type_Client_AgentQueryState});
    QTest::mouseClick(button(483), Qt::LeftButton);
    QMenu* reasons = f().Telephony()->ReasonMenu();
    if (reasons->isVisible()) {
        QAction* first = reasons->actions().front();
        QTest::mouseClick(reasons, Qt::LeftButton, {}, reasons->actionGeometry(first).center());
    }
    ASSERT_TRUE(run_until([&] { return state() == 3; }));
    shot("break");
    // The service tells the ACD the agent's new state.
    EXPECT_TRUE(run_until([&] { return seen({quorvex::Type_Client_AgentQueryState}) > reported; }));
    EXPECT_FALSE(button(483)->isVisible());
    press(504, 1, {quorvex::Type_Client_AgentQueryState});

    // A customer's call rings: the answer button takes the dial button's place.
    ring();
    shot("ringing");
    EXPECT_FALSE(button(481)->isVisible());
    press(487, 4, {quorvex::Type_Client_AgentAnswerCall});
    EXPECT_TRUE(button(485)->isEnabled());

    // Hold and retrieve.
    press(500, 8, {quorvex::Type_Client_AgentHoldCall, quorvex::Type_Client_WebPSTNAgentHoldCall});
    EXPECT_TRUE(button(506)->isVisible());
    shot("holding");
    press(506, 4, {quorvex::Type_Client_AgentUnHoldCall, quorvex::Type_Client_WebPSTNAgentUnHoldCall});

    // Keypad digits during the call go out as tones; mute and unmute.
    auto* number = static_cast<QLineEdit*>(button(518));
    const int tones = gateway().other;
    QTest::keyClick(number, Qt::Key_5, Qt::KeypadModifier);
    ASSERT_TRUE(run_until([&] { return gateway().other > tones; }));
    QTest::mouseClick(button(737), Qt::LeftButton);
    EXPECT_TRUE(f().Telephony()->Muted());
    EXPECT_TRUE(button(738)->isVisible());
    shot("talking_muted");
    EXPECT_FALSE(button(737)->isVisible());
    QTest::mouseClick(button(738), Qt::LeftButton);
    EXPECT_FALSE(f().Telephony()->Muted());

    // Hang up, then the after-call work ends. (The platform's agent returns customers to the IVR;
    // this agent releases them.)
    dlg->Session().m_nIvrReturn = 0;
    press(485, 7, {quorvex::Type_Client_AgentHangupCall});
    shot("after_call");
    press(496, 1);

    // An outside number typed and dialled, then hung up.
    number->clear();
    QTest::keyClicks(number, "13900001111");
    QTest::mouseClick(button(481), Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return state() == 10 || state() == 4; }));
    shot("dialling");
    EXPECT_FALSE(f().Telephony()->m_strDialTarget.empty());
    ASSERT_TRUE(run_until([&] { return state() == 4; }));
    press(485, 7, {quorvex::Type_Client_AgentHangupCall});
    press(496, 1);

    // After-call processing started by hand.
    press(495, 6);
    press(496, 1);

    // Exit: the pages hear it and the window goes.
    f().SetConfirm([](const std::string&) { return true; });
    f().SetExitDelay(10ms);
    QTest::mouseClick(button(502), Qt::LeftButton);
    EXPECT_TRUE(main_frame_shows("Status=ClientClosing"));
    EXPECT_TRUE(run_until([&] { return !f().isVisible(); }));
}

TEST_F(working_day, StateGroupsInChinese)
{
    language = "zh";
    use_language(ResourceLoader::kChinesePackage);
    log_in();
    shot("waiting");
    press(495, 6);
    shot("after_call");
    press(496, 1);
    ring();
    shot("ringing");
    press(487, 4);
    shot("talking");
    press(500, 8);
    shot("holding");
    press(506, 4);
}
