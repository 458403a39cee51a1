// An agent's working day driven only through the main window's own controls, against the service and
// the simulated platform: each press reaches the platform once and the window shows the new state.

#include "frame_fixture.h"
#include "../program_fixture.h"

#include "desktop/browsers_dialogs/dialogs/CGatewaySettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/COutDialAgentDlg.h"
#include "desktop/browsers_dialogs/dialogs/CConvertVoiceTextDlg.h"
#include "desktop/browsers_dialogs/dialogs/CPhoneKeyBoardDlg.h"
#include "desktop/browsers_dialogs/dialogs/CPhoneNumHistoryDlg.h"
#include "desktop/browsers_dialogs/dialogs/CScreenRecorderDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSendSMSDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/CTextParlone.h"
#include "desktop/browsers_dialogs/dialogs/CVolumeEarphoneDlg.h"
#include "desktop/browsers_dialogs/dialogs/CVolumeMicDlg.h"
#include "desktop/controls/CDigistring.h"
#include "desktop/controls/CPPToolTip.h"
#include "desktop/controls/PopupPlacement.h"
#include "desktop/shell/frame/FrameDialogs.h"
#include "desktop/shell/frame/BarControls.h"
#include "desktop/shell/frame/TelephonyCommands.h"
#include "service/protocol/msg_numbers.h"

#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include <initializer_list>
#include <numeric>
#include <vector>

using namespace frame_test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPeer = "7002@acme.com";  // an agent's account, as the number edit takes one
constexpr const char* kSupervisor = "8001";
constexpr int kTeamLeader = 3;
constexpr int kScreenRecorderKey = 2694;  // the hot key's id

platform_sim::agent_record agent_named(const char* name, int role = 0)
{
    platform_sim::agent_record a = sim_test::test_agent();
    a.agent = name;
    if (role != 0) a.login.user_role = role;
    return a;
}

// Another agent's service on the same platform, through the control front the window uses.
struct other_agent {
    e2e::sandbox box;
    CCorvane c;
    int state = 0;

    explicit other_agent(const char* name) : box(name)
    {
        QObject::connect(&c, &CCorvane::OnClientStateChange, [this](int16_t s) { state = s; });
        // The platform's log-in done, the desktop's log-on again signs the agent in at the ACD.
        QObject::connect(&c, &CCorvane::OnLogin, [this](BOOL ok, int16_t) {
            if (ok) c.ActionLogonAgain();
        });
    }
    bool log_in(platform_sim::platform& sim, const char* account)
    {
        if (!c.Start(QUORVEX_PROGRAM, box.env())) return false;
        c.Initialize(1, "0000000");
        c.ActionLogon2("acme", account, "s3cret", 257, sim.get(platform_sim::roles::redirect).address());
        return run_until([&] { return state == 1; });
    }
};

}  // namespace

struct working_day : login_window {
    // The window's agent, a second agent to consult and a team leader who listens in.
    working_day()
    {
        session.sim.reset();
        platform_sim::platform_config config;
        config.agents = {sim_test::test_agent(), agent_named(kPeer), agent_named(kSupervisor, kTeamLeader)};
        session.sim = sim_test::open_platform(config);
    }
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
        ASSERT_TRUE(run_until([&] { return f().isVisible() && state() == 1 && f().AgentState() == 1; }));
        f().Telephony()->SetMessageBox([this](const std::string& title, const std::string& text, int) {
            boxes.emplace_back(title, text);
            return 1;
        });
    }
    static constexpr const char* kRoles[] = {platform_sim::roles::acd, platform_sim::roles::user_state,
                                             platform_sim::roles::gateway_manager};
    // Messages of these types the platform received, in each role.
    std::vector<size_t> seen_by_role(std::initializer_list<int32_t> types)
    {
        std::vector<size_t> n;
        for (const char* role : kRoles) {
            n.push_back(0);
            for (const auto& m : session.sim->get(role).received())
                for (int32_t t : types) n.back() += m.msg_type == t && m.msg_class == quorvex::Class_Client;
        }
        return n;
    }
    size_t seen(std::initializer_list<int32_t> types)
    {
        const std::vector<size_t> n = seen_by_role(types);
        return std::accumulate(n.begin(), n.end(), size_t{0});
    }
    // Presses the button and waits for the state; the platform received the request once (at each
    // server it goes to).
    void press(int id, int expected_state, std::initializer_list<int32_t> request = {})
    {
        SCOPED_TRACE(id);
        const std::vector<size_t> before = seen_by_role(request);
        const size_t total = seen(request);
        ASSERT_TRUE(button(id)->isVisible());
        ASSERT_TRUE(button(id)->isEnabled());
        QTest::mouseClick(button(id), Qt::LeftButton);
        // A second press while the first awaits its answer sends nothing.
        QTest::mouseClick(button(id), Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return state() == expected_state && f().AgentState() == expected_state; }))
            << "state " << state() << " frame " << f().AgentState() << ", IVR return " << dlg->Session().m_nIvrReturn;
        if (request.size() != 0) {
            ASSERT_TRUE(run_until([&] { return seen(request) > total; }));
            QTest::qWait(100);
            const std::vector<size_t> after = seen_by_role(request);
            for (size_t r = 0; r < after.size(); ++r) EXPECT_LE(after[r], before[r] + 1) << kRoles[r];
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
    // The next login window in that language package (and the screenshots named for it).
    void in_language(const char* package)
    {
        use_language(package);
        language = package == ResourceLoader::kEnglishPackage ? "en" : "zh";
        dlg.reset();
    }

    // The state clock: seconds since the state (or the call it continues) began.
    int clock()
    {
        const QStringList hms = static_cast<CDigistring*>(button(460))->GetText().split(':');
        return hms.size() == 3 ? hms[0].toInt() * 3600 + hms[1].toInt() * 60 + hms[2].toInt() : -1;
    }
    size_t seen_at(const char* role, int32_t type)
    {
        return session.sim->get(role).received({quorvex::Class_Client, type}).size();
    }
    // Types the text into the number edit and presses dial.
    void dial(const char* text)
    {
        auto* number = static_cast<QLineEdit*>(button(518));
        number->clear();
        QTest::keyClicks(number, text);
        ASSERT_TRUE(button(481)->isEnabled());
        QTest::mouseClick(button(481), Qt::LeftButton);
    }
    // A delivered call answered and put on hold: the start of a consultation and of a conference.
    void talk_then_hold()
    {
        ASSERT_NO_FATAL_FAILURE(ring());
        ASSERT_NO_FATAL_FAILURE(press(487, 4, {quorvex::Type_Client_AgentAnswerCall}));
        QTest::qWait(1100);  // a second on the clock, which the hold keeps
        const int talked = clock();
        ASSERT_NO_FATAL_FAILURE(press(500, 8, {quorvex::Type_Client_AgentHoldCall}));
        EXPECT_GE(clock(), talked);
    }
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

// The calls with other parties, each from the tool bar: a team leader listens in on a talk, the agent
// consults a second agent and transfers the customer, then holds the next customer, dials an outside
// number and brings both into a conference, which it ends.
TEST_F(working_day, ListenInConsultTransferAndConference)
{
    other_agent peer("working_day_peer"), leader("working_day_leader");
    ASSERT_TRUE(peer.log_in(*session.sim, kPeer));
    ASSERT_TRUE(leader.log_in(*session.sim, kSupervisor));
    log_in();

    // The listen-in goes between the two services: the window's talk goes on, its clock running.
    ASSERT_NO_FATAL_FAILURE(talk_then_hold());
    ASSERT_NO_FATAL_FAILURE(press(506, 4, {quorvex::Type_Client_AgentUnHoldCall}));
    leader.c.ActionStartMonit("7001", "", "");
    EXPECT_TRUE(session.box.wait_for_log("接受坐席8001的监听请求"));
    const int before = clock();
    QTest::qWait(1100);
    EXPECT_EQ(state(), 4);
    EXPECT_GT(clock(), before);
    shot("listened_in");
    leader.c.ActionStopMonit();

    // The customer on hold, the second agent called by its account: it answers, and the transfer
    // hands the customer to it.
    ASSERT_NO_FATAL_FAILURE(press(500, 8, {quorvex::Type_Client_AgentHoldCall}));
    const int held = clock();
    const size_t calls = seen({quorvex::Type_Client_AgentMakeCall});
    ASSERT_NO_FATAL_FAILURE(dial(kPeer));
    ASSERT_TRUE(run_until([&] { return peer.state == 2; }));
    EXPECT_EQ(seen({quorvex::Type_Client_AgentMakeCall}), calls + 1);
    EXPECT_EQ(state(), 11);
    peer.c.ActionOffHook();
    ASSERT_TRUE(run_until([&] { return state() == 12 && f().AgentState() == 12; }));
    EXPECT_GE(clock(), held);
    shot("consulting");
    ASSERT_NO_FATAL_FAILURE(press(488, 7, {quorvex::Type_Client_TransferCall}));
    EXPECT_LE(clock(), 1);
    EXPECT_TRUE(run_until([&] { return peer.state == 4; })) << "the second agent talks with the customer";
    peer.c.ActionOnHook();
    ASSERT_NO_FATAL_FAILURE(press(496, 1));

    // The next customer on hold, an outside number dialled, then the conference and its end.
    ASSERT_NO_FATAL_FAILURE(talk_then_hold());
    ASSERT_NO_FATAL_FAILURE(dial("13900002222"));
    ASSERT_TRUE(run_until([&] { return state() == 12 && f().AgentState() == 12; }));
    EXPECT_TRUE(button(854)->isVisible());
    ASSERT_NO_FATAL_FAILURE(press(854, 15, {quorvex::Type_Client_ConferenceStart}));
    EXPECT_TRUE(session.sim->conference_of("7001").has_value());
    EXPECT_FALSE(button(854)->isVisible());
    EXPECT_TRUE(button(855)->isVisible());
    shot("conference");
    ASSERT_NO_FATAL_FAILURE(press(855, 7, {quorvex::Type_Client_ConferenceEnd}));
    EXPECT_FALSE(session.sim->conference_of("7001").has_value());
    EXPECT_LE(clock(), 1);
    ASSERT_NO_FATAL_FAILURE(press(496, 1));
}

// The tool bar at a 1024- and a 1280-pixel window, in both languages: no shown control overlaps
// another or leaves the bar, the agent label included.
TEST_F(working_day, ToolBarFitsTheWindowWidth)
{
    // Before any login too: a web login page shows the window first.
    const auto expect_fits = [this](const std::string& shot_name) {
        QWidget* bar = f().Bar(static_cast<int>(BarId::Tool));
        for (const int width : {1024, 1280}) {
            SCOPED_TRACE(width);
            f().setGeometry(0, 0, width, 700);  // a new width alone lays the bar out again
            QApplication::processEvents();
            std::vector<QWidget*> shown;
            for (QWidget* w : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                // The number edit's frame picture and the title picture lie under other controls.
                if (w->isVisible() && w->objectName() != "545" && w->objectName() != "543") shown.push_back(w);
            for (QWidget* a : shown) {
                EXPECT_TRUE(bar->rect().contains(a->geometry())) << a->objectName().toStdString();
                for (QWidget* b : shown) {
                    if (a == b || a->objectName() > b->objectName()) continue;
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << a->objectName().toStdString() << " and " << b->objectName().toStdString();
                }
            }
            shot(shot_name + std::to_string(width));
        }
    };
    for (const char* package : {ResourceLoader::kEnglishPackage, ResourceLoader::kChinesePackage}) {
        SCOPED_TRACE(package);
        in_language(package);
        {
            SCOPED_TRACE("before the login");
            dlg = std::make_unique<CLoginDlg>(program.string(), session.box.env(), data.string());
            f().show();
            expect_fits("tool_bar_logged_out_");
            dlg.reset();
        }
        log_in();
        expect_fits("tool_bar_");
    }
}

// Every pop-up of the tool bar opens next to the control that opened it, inside the screen's work
// area and off the control; the incoming call's balloon stands under the tool bar; the login window
// is centred. Every window the main window opens is its own (a window manager keeps it above it). Run offscreen, and under Xvfb with and without a window manager (the ctest entries
// "...UnderXvfb" and "...UnderAWindowManager").
struct pop_ups : working_day {
    // The window, the pop-up drawn where it stands over it.
    void shot_with(QWidget* popup, const std::string& name)
    {
        QImage picture = f().grab().toImage();
        QPainter p(&picture);
        p.drawPixmap(GlobalRect(popup).topLeft() - f().mapToGlobal(QPoint(0, 0)), popup->grab());
        p.end();
        picture.copy(0, 0, picture.width(), std::min(picture.height(), 420))
            .save(QString(ORVANTEL_SCREENSHOTS_DIR) + "/popup_" + QString::fromStdString(name + "_" + language) + ".png");
    }
    static void wait_shown(QWidget* w)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QTest::qWait(50);  // a window manager's move
    }
    // The window the main window opened belongs to it, as the X display says too; then it is closed.
    void expect_owned(QWidget* window, const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_NE(window, nullptr);
        ASSERT_NO_FATAL_FAILURE(wait_shown(window));
        EXPECT_EQ(window->windowHandle()->transientParent(), f().windowHandle());
        if (QGuiApplication::platformName() == "xcb") {
            EXPECT_EQ(program_test::transient_for(window->winId()), f().winId());
        }
        window->hide();
    }
    void expect_next_to(QWidget* popup, QWidget* control, const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_NO_FATAL_FAILURE(wait_shown(popup));
        EXPECT_EQ(popup->windowHandle()->transientParent(), f().windowHandle());
        const QRect p = GlobalRect(popup), c = GlobalRect(control), area = WorkAreaAt(c.center());
        EXPECT_TRUE(area.contains(p)) << "pop-up " << p.x() << "," << p.y() << " " << p.width() << "x" << p.height();
        EXPECT_FALSE(p.intersects(c));
        EXPECT_TRUE(p.top() == c.bottom() + 1 || p.bottom() == c.top() - 1) << p.top() << " against " << c.bottom();
        EXPECT_TRUE(p.left() == c.left() || p.right() == area.right()) << p.left() << " against " << c.left();
        shot_with(popup, what);
    }
};

TEST_F(pop_ups, NextToTheirControlsInsideTheScreen)
{
    for (const char* package : {ResourceLoader::kEnglishPackage, ResourceLoader::kChinesePackage}) {
        SCOPED_TRACE(package);
        in_language(package);
        open();
        ASSERT_NO_FATAL_FAILURE(wait_shown(dlg.get()));
        const QRect area = WorkAreaAt(GlobalRect(dlg.get()).center());
        EXPECT_LE((GlobalRect(dlg.get()).center() - area.center()).manhattanLength(), 2) << "the login window is centred";
        QImage screen(area.size(), QImage::Format_RGB32);
        screen.fill(QColor(0x3C, 0x41, 0x48));
        QPainter(&screen).drawPixmap(GlobalRect(dlg.get()).topLeft() - area.topLeft(), dlg->grab());
        screen.save(QString(ORVANTEL_SCREENSHOTS_DIR) + "/popup_login_window_" + QString::fromStdString(language) + ".png");
        ASSERT_TRUE(update_check_ended());
        type_login("7001", "s3cret");
        ASSERT_TRUE(run_until([&] { return f().isVisible() && state() == 1; }));
        ASSERT_NO_FATAL_FAILURE(wait_shown(&f()));

        CallDialogs* dialogs = dlg->Dialogs();
        QTest::mouseClick(button(337), Qt::LeftButton);
        expect_next_to(dialogs->DialPad(), button(337), "dial_pad");
        dialogs->DialPad()->hide();
        platform::send_message(&f(), 1708);  // the empty number edit takes the focus
        expect_next_to(dialogs->NumberHistory(), button(518), "number_history");
        f().hide();
        EXPECT_FALSE(dialogs->NumberHistory()->isVisible()) << "the list goes with its window";
        dialogs->NumberHistory()->hide();
        f().show();
        ASSERT_NO_FATAL_FAILURE(wait_shown(&f()));
        QTest::mouseClick(button(325), Qt::LeftButton);
        expect_next_to(f().Dialogs()->EarphoneDlg(), button(325), "earphone_volume");
        f().Dialogs()->EarphoneDlg()->hide();
        QTest::mouseClick(button(335), Qt::LeftButton);
        expect_next_to(f().Dialogs()->MicDlg(), button(335), "microphone_volume");
        f().Dialogs()->MicDlg()->hide();
        QTest::mouseClick(button(483), Qt::LeftButton);
        QMenu* reasons = f().Telephony()->ReasonMenu();
        ASSERT_TRUE(run_until([&] { return reasons->isVisible(); }));
        expect_next_to(reasons, button(483), "reason_menu");
        reasons->hide();

        QTest::mouseClick(button(576), Qt::LeftButton);
        expect_owned(f().Dialogs()->SettingsDlg(), "settings");
        dialogs->ShowGatewaySettings();
        expect_owned(dialogs->GatewaySettings(), "gateway settings");
        dialogs->OnCommand(CallDialogs::kSms);
        expect_owned(dialogs->Sms(), "sms");
        dialogs->TextChat()->show();
        expect_owned(dialogs->TextChat(), "text chat");
        dialogs->AgentChooser()->show();
        expect_owned(dialogs->AgentChooser(), "free agents");
        emit f().hotKey(CallDialogs::kSpeechHotKey);
        expect_owned(dialogs->SpeechWindow(), "speech window");
        emit f().hotKey(kScreenRecorderKey);
        expect_owned(f().Dialogs()->ScreenRecorder(), "screen recorder");

        // The incoming call's balloon: under the tool bar at the answer button, none of the bar's
        // captions covered.
        ASSERT_NO_FATAL_FAILURE(ring());
        CPPToolTip* balloon = f().HtmlTip();
        ASSERT_TRUE(balloon->isVisible());
        ASSERT_NO_FATAL_FAILURE(wait_shown(balloon));
        const QRect bar = GlobalRect(f().Bar(static_cast<int>(BarId::Tool)));
        EXPECT_EQ(GlobalRect(balloon).top(), bar.bottom() + 1);
        EXPECT_FALSE(GlobalRect(balloon).intersects(bar));
        shot_with(balloon, "incoming_call_balloon");
        balloon->HideTooltip();
    }
}
