// A call that reaches the agent who works in another program: the session's notification (a service of
// the test's own on a bus of the test's own) names the caller, its Answer answers the call, the window
// comes forward or asks for attention, and the notification goes when the call stops ringing here.
// Offscreen, and on real displays: X11 with openbox, sway natively on Wayland and through Xwayland.

#include "frame_fixture.h"
#include "notification_server.h"

#include "desktop/shell/frame/CallNotice.h"
#include "desktop/shell/frame/DialTargets.h"
#include "service/protocol/msg_numbers.h"
#include "support/session_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>

#include <unistd.h>

using namespace frame_test;
using namespace notification_test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kCaller = "13800000000";
constexpr const char* kOtherProgramTest = "call_notice_other_program.DISABLED_HoldsTheKeys";

QString qpa() { return QGuiApplication::platformName(); }
bool on_sway() { return !qEnvironmentVariableIsEmpty("SWAYSOCK"); }
bool on_display() { return qpa() == "xcb" || qpa().startsWith("wayland"); }

// What a program of the machine prints.
QString output_of(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(10000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// sway's node of this process's window with that title, searched through the whole tree.
QJsonObject sway_node(const QJsonObject& node, const QString& title)
{
    if (node.value("pid").toInt() == ::getpid() && node.value("name").toString() == title) return node;
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(children).toArray()) {
            const QJsonObject found = sway_node(child.toObject(), title);
            if (!found.isEmpty()) return found;
        }
    return {};
}

// The window system marks the window as wanting the agent's attention.
bool urgent(QWidget& w)
{
    if (on_sway()) {
        const QJsonDocument tree = QJsonDocument::fromJson(output_of("swaymsg", {"-r", "-t", "get_tree"}).toUtf8());
        return sway_node(tree.object(), w.windowTitle()).value("urgent").toBool();
    }
    if (qpa() != "xcb") return false;
    const QString props = output_of("xprop", {"-id", QString::number(w.winId()), "_NET_WM_STATE", "WM_HINTS"});
    return props.contains("_NET_WM_STATE_DEMANDS_ATTENTION") || props.contains("urgency hint");
}

// The agent brings the window forward (clicks it, or its entry in a task bar).
void focus_by_hand(QWidget& w)
{
    if (on_sway()) {
        const int id = sway_node(QJsonDocument::fromJson(output_of("swaymsg", {"-r", "-t", "get_tree"}).toUtf8()).object(),
                                 w.windowTitle()).value("id").toInt();
        output_of("swaymsg", {QString("[con_id=%1] focus").arg(id)});
    } else {
        output_of("xdotool", {"windowactivate", QString::number(w.winId())});
    }
}

// Alt+Enter as the keyboard types it, wherever the keys are.
void press_answer_key()
{
    if (on_sway() && qpa().startsWith("wayland")) {
        // wtype's keyboard is new to the session at each start: the window takes it before the keys.
        output_of("wtype", {"-s", "500", "-M", "alt", "-k", "Return", "-m", "alt"});
    } else {
        output_of("xdotool", {"key", "--clearmodifiers", "alt+Return"});
    }
}

}  // namespace

struct call_notice : login_window {
    test_bus::private_session_bus bus;
    std::unique_ptr<notification_server> server;
    QDBusConnection desktop_bus{QString()};
    std::string language = "en";

    call_notice()
    {
        session.sim.reset();
        platform_sim::platform_config config;
        config.agents = {sim_test::test_agent()};
        session.sim = sim_test::open_platform(config);
    }
    void SetUp() override
    {
        login_window::SetUp();
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        desktop_bus = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "desktop");
        ASSERT_TRUE(desktop_bus.isConnected());
    }
    void TearDown() override
    {
        login_window::TearDown();
        server.reset();
        QDBusConnection::disconnectFromBus("desktop");
    }
    void start_server()
    {
        server = std::make_unique<notification_server>(QString::fromStdString(bus.address()));
        ASSERT_TRUE(server->registered());
    }
    CMainFrame& f() { return *dlg->MainFrame(); }
    int state() { return dlg->Session().m_nState; }
    void log_in(const char* package)
    {
        use_language(package);
        language = package == ResourceLoader::kChinesePackage ? "zh" : "en";
        open();
        f().Notice()->Connect(desktop_bus);
        ASSERT_TRUE(update_check_ended());
        type_login("7001", "s3cret");
        ASSERT_TRUE(run_until([&] { return f().isVisible() && state() == 1; }));
        if (on_display()) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&f()));
        }
    }
    void ring()
    {
        platform_sim::scripted_call call;
        call.agent = "7001";
        call.caller = kCaller;
        call.after_ready = 0ms;
        answers_before = seen(quorvex::Type_Client_AgentAnswerCall);
        ASSERT_TRUE(session.sim->deliver_call(call));
        ASSERT_TRUE(run_until([&] { return state() == 2 && f().Control(CallNotice::kAnswerCommand)->isVisible(); }));
    }
    size_t answers_before = 0;
    // The platform got the one answer of the ringing call.
    bool answered()
    {
        return run_until([&] { return state() == 4; }) && seen(quorvex::Type_Client_AgentAnswerCall) == answers_before + 1;
    }
    size_t seen(int32_t type)
    {
        size_t n = 0;
        for (const char* role : {platform_sim::roles::acd, platform_sim::roles::user_state, platform_sim::roles::gateway_manager})
            for (const auto& m : session.sim->get(role).received()) n += m.msg_type == type && m.msg_class == quorvex::Class_Client;
        return n;
    }
    const notice* shown() { return server && !server->notices.empty() ? &server->notices.back() : nullptr; }
    bool withdrawn(uint id)
    {
        return run_until([&] { return server->find(id) && server->find(id)->closed; });
    }
    void shot(const std::string& name)
    {
        screenshot(f(), "call_notice_" + name + "_" + qpa().toStdString() + "_" + language);
    }
};

// Another program with a window and the keys: what it is typed it prints, for the test to read.
TEST(call_notice_other_program, DISABLED_HoldsTheKeys)
{
    shell_test::app();
    QLineEdit edit;
    edit.setWindowTitle("other program");
    edit.resize(400, 60);
    edit.show();
    edit.activateWindow();
    bool told = false;
    QObject::connect(&edit, &QLineEdit::textChanged, [](const QString& t) { std::printf("typed %s\n", qPrintable(t)); std::fflush(stdout); });
    run_until([&] {
        if (!told && edit.isActiveWindow()) {
            std::printf("focused\n");
            std::fflush(stdout);
            told = true;
        }
        return false;
    }, 120s);
}

struct other_program {
    QProcess p;
    other_program()
    {
        p.start(QCoreApplication::applicationFilePath(), {"--gtest_also_run_disabled_tests", QString("--gtest_filter=") + kOtherProgramTest});
    }
    ~other_program()
    {
        p.kill();
        p.waitForFinished(5000);
    }
    bool focused()
    {
        return run_until([&] { return p.state() == QProcess::Running && p.canReadLine() && p.readLine().startsWith("focused"); }, 30s);
    }
};

// With another program holding the keys, a call: the notification names the caller as the balloon
// does, critical, with an Answer; the window comes forward or asks for attention; Answer (with the
// token the service hands) answers the call and the notification is gone; in each language.
TEST_F(call_notice, TheNotificationAnswersTheCallFromAnotherProgram)
{
    for (const char* package : {ResourceLoader::kEnglishPackage, ResourceLoader::kChinesePackage}) {
        SCOPED_TRACE(package);
        start_server();
        ASSERT_NO_FATAL_FAILURE(log_in(package));
        std::unique_ptr<other_program> other;
        if (on_display()) {
            other = std::make_unique<other_program>();
            ASSERT_TRUE(other->focused());
            ASSERT_TRUE(run_until([&] { return !f().isActiveWindow(); }));
        }
        ASSERT_NO_FATAL_FAILURE(ring());
        ASSERT_TRUE(run_until([&] { return shown() != nullptr; }));
        const notice n = *shown();
        const QString caller = QString::fromStdString(MaskPhoneNumber(kCaller, false));
        EXPECT_EQ(n.summary, QString::fromStdString(GetDesktopString("HelpTooltip", "HELP_TOOLTIP_COMINGPHONE")).arg(caller));
        EXPECT_TRUE(n.summary.contains(caller));
        EXPECT_EQ(n.app, QString::fromStdString(GetDesktopString("CMainFrame", "LMQ_AGENT_NAME")));
        EXPECT_EQ(n.actions, (QStringList{CallNotice::kAnswer, QString::fromStdString(GetDesktopString("CMainFrameButtons", "487"))}));
        EXPECT_EQ(n.hints.value("urgency").value<uint8_t>(), DesktopNotifications::kCritical);
        EXPECT_EQ(n.hints.value("urgency").metaType(), QMetaType::fromType<uint8_t>()) << "a byte, as the interface says";
        EXPECT_EQ(n.timeout, 0) << "it stays until the call stops ringing";
        // Natively on Wayland only the compositor's token brings the window forward, and Qt 6.4's
        // Wayland plugin has no request for attention: there the window stays as it was.
        if (qpa() == "xcb") {
            EXPECT_TRUE(run_until([&] { return f().isActiveWindow() || urgent(f()); }, 5s)) << "neither forward nor urgent";
        }
        shot("ringing");

        server->invoke(n.id, CallNotice::kAnswer, "token-from-the-service");
        EXPECT_TRUE(answered());
        EXPECT_TRUE(f().isVisible());
        EXPECT_TRUE(withdrawn(n.id));
        EXPECT_EQ(server->notices.size(), 1u);
        ASSERT_TRUE(session.sim->release_call("7001"));
        ASSERT_TRUE(run_until([&] { return state() != 4; }));
        dlg.reset();
        server.reset();
    }
}

// Once the agent brings the window forward, Alt+Enter answers at once; the keys typed before went to
// the program the agent worked in, not to the window.
TEST_F(call_notice, TheAnswerKeyWorksOnceTheWindowIsForward)
{
    if (!on_display()) GTEST_SKIP() << "keys of a real display";
    start_server();
    ASSERT_NO_FATAL_FAILURE(log_in(ResourceLoader::kEnglishPackage));
    other_program other;
    ASSERT_TRUE(other.focused());
    ASSERT_NO_FATAL_FAILURE(ring());
    focus_by_hand(f());
    ASSERT_TRUE(run_until([&] { return f().isActiveWindow(); }, 10s));
    press_answer_key();
    EXPECT_TRUE(answered());
    ASSERT_TRUE(run_until([&] { return shown() != nullptr; }));
    EXPECT_TRUE(withdrawn(shown()->id)) << "answered by the key, the notification goes";
}

// The notification goes when the call stops ringing here: the caller hung up, or the agent was
// logged out under it; an Answer that comes after that answers nothing.
TEST_F(call_notice, TheNotificationGoesWhenTheCallStopsRinging)
{
    start_server();
    ASSERT_NO_FATAL_FAILURE(log_in(ResourceLoader::kEnglishPackage));
    ASSERT_NO_FATAL_FAILURE(ring());
    ASSERT_TRUE(run_until([&] { return shown() != nullptr; }));
    const uint first = shown()->id;
    ASSERT_TRUE(session.sim->release_call("7001"));
    EXPECT_TRUE(withdrawn(first));
    server->invoke(first, CallNotice::kAnswer);
    QTest::qWait(300);
    EXPECT_EQ(seen(quorvex::Type_Client_AgentAnswerCall), answers_before);

    ASSERT_TRUE(run_until([&] { return state() == 1; }));
    ASSERT_NO_FATAL_FAILURE(ring());
    ASSERT_TRUE(run_until([&] { return shown() && shown()->id != first; }));
    const uint second = shown()->id;
    f().SetLoggedIn(false);
    EXPECT_TRUE(withdrawn(second));
}

// Signals that are not the service's about this call do nothing: another notification's action, and
// the same action sent by another program of the bus.
TEST_F(call_notice, OnlyTheServiceAnswersForItsNotification)
{
    start_server();
    ASSERT_NO_FATAL_FAILURE(log_in(ResourceLoader::kEnglishPackage));
    ASSERT_NO_FATAL_FAILURE(ring());
    ASSERT_TRUE(run_until([&] { return shown() != nullptr; }));
    const uint id = shown()->id;
    emit server->ActionInvoked(id + 100, CallNotice::kAnswer);
    QDBusConnection other = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "impostor");
    QDBusMessage forged = QDBusMessage::createSignal(DesktopNotifications::kPath, "org.freedesktop.Notifications", "ActionInvoked");
    forged << id << QString(CallNotice::kAnswer);
    ASSERT_TRUE(other.send(forged));
    QTest::qWait(500);
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(seen(quorvex::Type_Client_AgentAnswerCall), answers_before);
    QDBusConnection::disconnectFromBus("impostor");
    server->invoke(id, CallNotice::kAnswer);
    EXPECT_TRUE(answered());
}

// Without a notification service the call rings as before; a service slow to answer holds nothing up,
// and a notification it numbers only after the call was answered is withdrawn then.
TEST_F(call_notice, AMissingOrSlowServiceHoldsNothingUp)
{
    ASSERT_NO_FATAL_FAILURE(log_in(ResourceLoader::kEnglishPackage));
    ASSERT_NO_FATAL_FAILURE(ring());
    QTest::mouseClick(f().Control(487), Qt::LeftButton);
    EXPECT_TRUE(answered());
    ASSERT_TRUE(session.sim->release_call("7001"));
    ASSERT_TRUE(run_until([&] { return state() != 4; }));
    dlg.reset();

    start_server();
    server->hold();
    ASSERT_NO_FATAL_FAILURE(log_in(ResourceLoader::kEnglishPackage));
    ASSERT_NO_FATAL_FAILURE(ring());
    ASSERT_TRUE(run_until([&] { return shown() != nullptr; }));
    QTest::mouseClick(f().Control(487), Qt::LeftButton);
    EXPECT_TRUE(answered());
    EXPECT_FALSE(shown()->closed);
    server->release();
    EXPECT_TRUE(withdrawn(shown()->id)) << "numbered after the answer, closed then";
}
