// The Tambra_Client program whose service is lost under a logged-in agent, on a real display under a
// window manager, driven by keys as an agent does. Killed: once its box is answered the login window is
// in front of the main window with the keys, and the main window's buttons are those of nobody logged
// in. Stopped (alive, answering nothing): the next login ends it and gets through at once. Held by a
// service this desktop did not start: the login's box names that process, which is left running. And
// the volume pop-ups by keys. As root the program runs as an ordinary user of the machine.
// Screenshots under the build folder.

#include "display_session.h"
#include "people.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>

using namespace program_test;

namespace {

constexpr const char* kProgram = "Tambra_Client";
constexpr const char* kUpdateCheckOver = "获取升级信息失败！";  // the login button waits for it
constexpr int kStartVolume = 32768;
constexpr int kVolumeStep = 65535 / 20;

unsigned long x_id(const on_screen_window& w) { return std::stoul(w.id); }

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// The tool bar's slots of the command buttons at 1366 pixels: 44 wide from x 374, 49 apart, y 9 to 53.
constexpr int kSlotsLeft = 374, kSlotStep = 49, kSlotTop = 9, kSlotSize = 44, kSlots = 14;
constexpr int kSettingsSlot = 5, kSpeakerSlot = 6, kMicSlot = 7;
const QRgb kLit = qRgb(0xFF, 0xFF, 0xFF);  // a button's picture and caption while it acts; grey while not

const QPoint kPadButton(346, 41);     // the tool bar's dial-pad button, right of the number edit
const QPoint kNumberEdit(242, 34);
constexpr int kGatewaysFromBottom = 78;  // the settings' out-dial lines button
constexpr int kWaiting = 1, kTalking = 4;  // the agent's states

QPoint slot_centre(int slot) { return QPoint(kSlotsLeft + slot * kSlotStep + kSlotSize / 2, kSlotTop + kSlotSize / 2); }

int lit_command_pixels(const on_screen_window& main)
{
    const QImage band = QGuiApplication::primaryScreen()->grabWindow(std::stoul(main.id), kSlotsLeft, kSlotTop,
                                                                     kSlots * kSlotStep, kSlotSize).toImage();
    int lit = 0;
    for (int y = 0; y < band.height(); ++y)
        for (int x = 0; x < band.width(); ++x) lit += (band.pixel(x, y) & 0xFFFFFF) == (kLit & 0xFFFFFF) ? 1 : 0;
    return lit;
}

}  // namespace

struct service_loss : display_session {
    std::optional<person> agent;
    std::optional<on_screen_window> login, main;
    std::vector<pid_t> left;  // processes a failed test leaves behind

    void SetUp() override
    {
        display_session::SetUp();
        if (IsSkipped()) return;
        if (!window_manager_runs()) GTEST_SKIP() << "stacking and activation are the window manager's";
        agent = person::make(box, *sim, 1);
        if (!agent->can_run_the_program()) GTEST_SKIP() << "the build folder is private to the test's user";
        std::ofstream(agent->data() / "Config.ini", std::ios::app)
            << "[Sound]\nVolume=" << kStartVolume << "\nMicphone=" << kStartVolume << "\n";
    }
    void TearDown() override
    {
        for (pid_t pid : left) ::kill(pid, SIGKILL);
        display_session::TearDown();
    }
    // The program started as the agent, its login window shown with the keys once its update check is
    // over (the n-th of the agent's data folder).
    void open(size_t start = 1)
    {
        const start_run run = agent->start(box, agent->session(box));
        ASSERT_GT(run.pid, 0);
        desktop = run.pid;
        login = window_of(desktop);
        ASSERT_TRUE(login) << run.stderr_text();
        ASSERT_TRUE(eventually([&] { return count(agent->log(), kUpdateCheckOver) >= start; })) << agent->log();
        ASSERT_TRUE(eventually([&] { return shown_and_active(login->id); })) << windows_report(kProgram);
        service = service_of(desktop);
    }
    std::vector<std::string> windows() const
    {
        std::vector<std::string> ids;
        std::istringstream lines(command_output("xdotool search --onlyvisible --pid " + std::to_string(desktop)));
        for (std::string id; std::getline(lines, id);) ids.push_back(id);
        return ids;
    }
    // A window of the program other than those known, once it shows (with the keys).
    std::optional<on_screen_window> new_window(const std::vector<std::string>& known, bool with_keys) const
    {
        std::optional<on_screen_window> found;
        eventually([&] {
            const std::string active = with_keys ? command_output("xdotool getactivewindow") : std::string();
            for (const std::string& id : windows())
                if ((!with_keys || id == active) && std::find(known.begin(), known.end(), id) == known.end()) found = on_screen_window::at(id);
            return found.has_value();
        });
        return found;
    }
    std::optional<on_screen_window> new_active_window(const std::vector<std::string>& known) const { return new_window(known, true); }
    // The login typed (the account only when the window starts with an empty one) and Enter; the main
    // window once it has taken the login window's place with the keys.
    void log_in(bool with_account)
    {
        if (with_account) {
            command_output("xdotool type 7001");
            command_output("xdotool key Tab");
        }
        command_output("xdotool type s3cret");
        command_output("xdotool key Return");
        ASSERT_EQ(next_login_account(*sim), "7001");
        ASSERT_TRUE(eventually([&] {
            const std::vector<std::string> shown = windows();
            if (shown.size() == 1 && shown[0] != login->id) main = on_screen_window::at(shown[0]);
            return main && shown_and_active(main->id);
        })) << windows_report(kProgram);
    }
    // The agent logged in, and then the service stopped (alive, answering nothing); its id.
    pid_t stopped_under_the_agent()
    {
        open();
        if (!HasFatalFailure()) log_in(true);
        if (HasFatalFailure()) return -1;
        left.push_back(service);
        EXPECT_EQ(::kill(service, SIGSTOP), 0);
        return service;
    }
    // The box the lost service brings up, with the keys.
    std::optional<on_screen_window> service_box() const { return new_active_window({login->id, main ? main->id : ""}); }
    int stored_volume(const char* key) const
    {
        const std::string config = test_support::read_file(agent->data() / "Config.ini");
        const size_t at = config.find(std::string("\n") + key + "=");
        return at == std::string::npos ? -1 : std::atoi(config.c_str() + at + std::strlen(key) + 2);
    }
};

// Killed under the agent: the box takes the keys on its OK button, where Space answers it. Then the login
// window is on screen above the main window with the keys in its password box (the account stays), and
// no button of the main window's tool bar is lit, as before any login. What is typed next logs in again.
TEST_F(service_loss, KilledAnswered)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(log_in(true));
    ASSERT_TRUE(eventually([&] { return lit_command_pixels(*main) > 0; })) << "the buttons that act while waiting are lit";

    ASSERT_EQ(::kill(service, SIGKILL), 0);
    const std::optional<on_screen_window> said = service_box();
    ASSERT_TRUE(said) << windows_report(kProgram);
    window_screenshot(*said, "service_killed_box");
    command_output("xdotool key space");

    EXPECT_TRUE(eventually([&] { return shown_and_active(login->id) && stacked_above(x_id(*login), x_id(*main)); }))
        << stacking() << "; " << windows_report(kProgram);
    EXPECT_NE(x_state(main->id).find("Normal"), std::string::npos) << "the main window still says why";
    EXPECT_TRUE(eventually([&] { return lit_command_pixels(*main) == 0; })) << "no button acts for nobody logged in";
    window_screenshot(*login, "login_after_service_killed");
    window_screenshot(*main, "main_window_after_service_killed");

    const pid_t killed = service;
    command_output("xdotool type s3cret");
    command_output("xdotool key Return");
    EXPECT_EQ(next_login_account(*sim), "7001");
    EXPECT_TRUE(eventually([&] { return shown_and_active(main->id) && windows() == std::vector<std::string>{main->id}; }))
        << windows_report(kProgram);
    service = service_of(desktop);
    EXPECT_NE(service, killed);
}

// Whatever is open when the service is lost, its box comes in front of every window of the program
// (the login window, kept on top, too) with the keys; once answered, the login window has them, in
// the password, and what was open has closed with the session: the next login finds only the main
// window. Each window of the table in turn, logged in again in between.
TEST_F(service_loss, BoxInFrontOfWhateverIsOpen)
{
    // A click where the window shows the opener, and whether what opens takes the keys (the number
    // list leaves them in the number edit).
    struct opener {
        std::function<QPoint(const on_screen_window&)> at;
        bool on_main;  // else on the window the step before opened
        bool takes_keys;
    };
    const auto on_main = [](QPoint p, bool takes_keys = true) { return opener{[p](const on_screen_window&) { return p; }, true, takes_keys}; };
    const opener gateways{[](const on_screen_window& settings) { return QPoint(settings.width() / 2, settings.height() - kGatewaysFromBottom); },
                          false, true};
    struct open_case {
        const char* name;
        std::vector<opener> steps;
    };
    const open_case cases[] = {
        {"nothing", {}},
        {"dial_pad", {on_main(kPadButton)}},
        {"earphone_volume", {on_main(slot_centre(kSpeakerSlot))}},
        {"mic_volume", {on_main(slot_centre(kMicSlot))}},
        {"settings", {on_main(slot_centre(kSettingsSlot))}},
        {"call_dialog", {on_main(slot_centre(kSettingsSlot)), gateways}},  // the out-dial lines
        {"number_list", {on_main(kNumberEdit, false)}},
    };
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(log_in(true));
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> known{login->id, main->id};
        std::vector<on_screen_window> opened;
        for (const opener& step : c.steps) {
            const on_screen_window& on = step.on_main ? *main : opened.back();
            const QPoint at = step.at(on);
            on.click(at.x(), at.y());
            const std::optional<on_screen_window> shown = new_window(known, step.takes_keys);
            ASSERT_TRUE(shown) << windows_report(kProgram);
            known.push_back(shown->id);
            opened.push_back(*shown);
        }
        ASSERT_EQ(::kill(service, SIGKILL), 0);
        const std::optional<on_screen_window> said = new_active_window(known);
        ASSERT_TRUE(said) << windows_report(kProgram);
        EXPECT_TRUE(eventually([&] { return stacked_above(x_id(*said), x_id(*login)) && stacked_above(x_id(*said), x_id(*main)); }))
            << stacking() << "; " << windows_report(kProgram);
        const auto only = [&](std::vector<std::string> wanted) {
            std::vector<std::string> shown = windows();
            std::sort(shown.begin(), shown.end());
            std::sort(wanted.begin(), wanted.end());
            return shown == wanted;
        };
        EXPECT_TRUE(eventually([&] { return only({login->id, main->id, said->id}); }))
            << "what was open closed with the session: " << windows_report(kProgram);
        window_screenshot(*said, std::string("service_lost_box_over_") + c.name);
        command_output("xdotool key space");
        EXPECT_TRUE(eventually([&] { return shown_and_active(login->id) && stacked_above(x_id(*login), x_id(*main)); }))
            << stacking() << "; " << windows_report(kProgram);
        window_screenshot(*login, std::string("login_after_box_over_") + c.name);
        // The keys are in the password: what is typed logs in again, with a new service.
        command_output("xdotool type s3cret");
        command_output("xdotool key Return");
        ASSERT_EQ(next_login_account(*sim), "7001");
        ASSERT_TRUE(eventually([&] { return shown_and_active(main->id) && windows() == std::vector<std::string>{main->id}; }))
            << "the next login finds only the main window: " << windows_report(kProgram);
        service = service_of(desktop);
    }
}

// Stopped under the agent (alive, answering nothing): once its box is answered by Enter, the next login
// ends that service and starts a new one, which logs in well within the time a login may take; the
// stopped process is gone, not left holding the data folder.
TEST_F(service_loss, StoppedNextLogin)
{
    const pid_t stopped = stopped_under_the_agent();
    ASSERT_GT(stopped, 0);
    const std::optional<on_screen_window> said = service_box();
    ASSERT_TRUE(said) << windows_report(kProgram);
    command_output("xdotool key Return");
    ASSERT_TRUE(eventually([&] { return shown_and_active(login->id); })) << windows_report(kProgram);

    command_output("xdotool type s3cret");
    command_output("xdotool key Return");
    EXPECT_EQ(next_login_account(*sim), "7001") << agent->log();
    EXPECT_TRUE(eventually([&] { return shown_and_active(main->id); })) << windows_report(kProgram);
    EXPECT_FALSE(process_exists(stopped)) << "killed and reaped by the desktop that started it";
    service = service_of(desktop);
    EXPECT_GT(service, 0);
    EXPECT_NE(service, stopped);
}

// The dial pad, opened by a click or by Space on its button, takes the keys: digits, star, hash and
// Backspace act as its keys, and what they left in the number edit is dialled; in the call they send
// their tones. Escape closes it and gives the keys back to its button. Open when the service is lost,
// it closes, and the next login finds it closed.
TEST_F(service_loss, DialPadKeys)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(log_in(true));
    const auto pad = [&] { return new_active_window({login->id, main->id}); };
    const auto only_main = [&] { return eventually([&] { return windows() == std::vector<std::string>{main->id} && shown_and_active(main->id); }); };
    const auto state_is = [&](int wanted) {
        return eventually([&] {
            const std::optional<platform_sim::agent_session> a = sim->session("7001");
            return a && a->state == wanted;
        });
    };
    main->click(kPadButton.x(), kPadButton.y());
    std::optional<on_screen_window> shown = pad();
    ASSERT_TRUE(shown) << "a click opens the pad with the keys: " << windows_report(kProgram);
    window_screenshot(*shown, "dial_pad_clicked");
    command_output("xdotool key 1 3 9 0 0 0 0 1 1 1 1 asterisk numbersign BackSpace BackSpace");
    EXPECT_TRUE(shown_and_active(shown->id)) << "typed keys leave the pad open";
    command_output("xdotool key Escape");
    ASSERT_TRUE(only_main()) << "Escape closes the pad: " << windows_report(kProgram);
    window_screenshot(*main, "main_window_number_from_the_dial_pad");

    // The keys went back to the pad's button: Space there opens it again.
    command_output("xdotool key space");
    shown = pad();
    ASSERT_TRUE(shown) << "Space on the pad's button opens it: " << windows_report(kProgram);
    window_screenshot(*shown, "dial_pad_by_space");
    command_output("xdotool key Escape");
    ASSERT_TRUE(only_main()) << windows_report(kProgram);

    command_output("xdotool key alt+w");  // ready for calls
    ASSERT_TRUE(state_is(kWaiting));
    command_output("xdotool key ctrl+Return");
    EXPECT_TRUE(state_is(kTalking)) << "the number typed at the pad is dialled";

    // In the call the keys typed at the pad send their tones.
    main->click(kPadButton.x(), kPadButton.y());
    shown = pad();
    ASSERT_TRUE(shown) << windows_report(kProgram);
    const size_t tones = count(agent->log(), "dispidActionSendDTMF");
    command_output("xdotool key 5 numbersign");
    EXPECT_TRUE(eventually([&] { return count(agent->log(), "dispidActionSendDTMF") == tones + 2; })) << agent->log();
    ASSERT_EQ(::kill(service, SIGKILL), 0);
    const std::optional<on_screen_window> said = new_active_window({login->id, main->id, shown->id});
    ASSERT_TRUE(said) << "the service's box: " << windows_report(kProgram);
    const auto pad_shown = [&] {
        const std::vector<std::string> ids = windows();
        return std::find(ids.begin(), ids.end(), shown->id) != ids.end();
    };
    EXPECT_TRUE(eventually([&] { return !pad_shown(); })) << "the pad closes with the service";
    command_output("xdotool key space");
    ASSERT_TRUE(eventually([&] { return shown_and_active(login->id); })) << windows_report(kProgram);
    command_output("xdotool type s3cret");
    command_output("xdotool key Return");
    EXPECT_EQ(next_login_account(*sim), "7001");
    EXPECT_TRUE(only_main()) << "the next login finds the pad closed: " << windows_report(kProgram);
}

// A stopped service whose desktop has died (killed) still holds the data folder. The next desktop's
// login cannot start its own: its box says so and names that process, which it does not end. The box
// takes the keys on OK; Enter gives them back to the login window.
TEST_F(service_loss, HeldByAnother)
{
    const pid_t orphan = stopped_under_the_agent();
    ASSERT_GT(orphan, 0);
    ASSERT_EQ(::kill(desktop, SIGKILL), 0);
    ASSERT_EQ(::waitpid(desktop, nullptr, 0), desktop);
    main.reset();

    ASSERT_NO_FATAL_FAILURE(open(2));
    command_output("xdotool type s3cret");
    command_output("xdotool key Return");
    const std::optional<on_screen_window> said = service_box();
    ASSERT_TRUE(said) << windows_report(kProgram) << agent->log();
    window_screenshot(*said, "service_held_box");
    EXPECT_NE(agent->log().find("held by process " + std::to_string(orphan) + " (Quorvex)"), std::string::npos) << agent->log();
    command_output("xdotool key Return");
    EXPECT_TRUE(eventually([&] { return shown_and_active(login->id); })) << windows_report(kProgram);
    EXPECT_TRUE(process_exists(orphan)) << "not this desktop's to end";
}

// The volume pop-ups open with the keys on their slider: Space and Enter there do nothing, Up and Down
// move it a step each, and Escape closes the pop-up, giving the keys back to the main window. The
// earphone's volume is stored when it closes, the microphone's at once as well.
TEST_F(service_loss, VolumeKeys)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(log_in(true));
    struct popup {
        int slot;
        const char* key;
        const char* keys;
        int steps_up;
        const char* name;
    };
    for (const popup& p : {popup{kSpeakerSlot, "Volume", "Up Up Up Down", 2, "volume_earphone_by_keys"},
                           popup{kMicSlot, "Micphone", "Down Down", -2, "volume_mic_by_keys"}}) {
        SCOPED_TRACE(p.name);
        const QPoint button = slot_centre(p.slot);
        main->click(button.x(), button.y());
        const std::optional<on_screen_window> shown = new_active_window({login->id, main->id});
        ASSERT_TRUE(shown) << windows_report(kProgram);
        command_output("xdotool key space Return");
        command_output(std::string("xdotool key ") + p.keys);
        window_screenshot(*shown, p.name);
        EXPECT_TRUE(shown_and_active(shown->id)) << "Space and Enter leave it open";
        command_output("xdotool key Escape");
        EXPECT_TRUE(eventually([&] { return windows() == std::vector<std::string>{main->id} && shown_and_active(main->id); }))
            << windows_report(kProgram);
        EXPECT_TRUE(eventually([&] { return stored_volume(p.key) == kStartVolume + p.steps_up * kVolumeStep; }))
            << stored_volume(p.key);
    }
}
