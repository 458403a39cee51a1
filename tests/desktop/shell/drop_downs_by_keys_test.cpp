// The Tambra_Client program's drop-downs driven by keys on a real display, as an agent does. The
// login-name history opens from its button or, in the account, by Alt+Down and F4, with the focus on
// its first name; Up and Down move among the names, Enter or Space picks one, Tab goes down the list
// to "Clear the list" last, and each opening starts at the first name again. The main window's number
// history stays shut while Tab passes the number edit; a click into the edit opens it, and it closes
// when the focus leaves the edit, on Escape, at a dial and when a call comes: then one Escape hangs up.
// Screenshots of each under the build folder.

#include "display_session.h"

#include "desktop/shell/CKalvoraApp.h"
#include "desktop/shell/CLoginNameHistoryDlg.h"
#include "service/protocol/msg_numbers.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace program_test;

namespace {

const QRect kHistoryButton(322, 132, 30, 30);  // the login window's history button
const QRect kNumberEdit(152, 16, 180, 36);     // the main window's number edit
const QPoint kUnderNumberEdit(240, 56);         // the tool bar's dark band under it, where the number history opens
constexpr int kNameRow = 24;                   // the height of a row of the login-name history
const QRgb kHint = qRgb(201, 201, 201);         // the number edit's hint
constexpr int kHintPixels = 20;                 // the least of the hint's colour that is its text
constexpr auto kListShows = 3s;                 // ample for a list that opens to be on the screen
constexpr int kWaiting = 1, kTalking = 4;       // the agent's states

void keys(const std::string& names) { command_output("xdotool key " + names); }

QImage seen(const on_screen_window& w, const QRect& area = QRect())
{
    return window_picture(w, area.isNull() ? QRect(0, 0, w.width(), w.height()) : area);
}

void screenshot(const on_screen_window& w, const std::string& name)
{
    const bool chinese = ChooseLanguage(UserLocaleName(std::getenv).c_str()) == ResourceLoader::kChinesePackage;
    QDir().mkpath(ORVANTEL_SCREENSHOTS_DIR);
    const QString screen = QString::number(QGuiApplication::primaryScreen()->size().width());
    seen(w).save(QString(ORVANTEL_SCREENSHOTS_DIR) + "/drop_down_" + QString::fromStdString(name) + "_" + screen +
                 (chinese ? "_zh" : "_en") + ".png");
}

}  // namespace

// The session's language is the program's: the ctest entries run these tests once in each.
struct drop_downs_by_keys : display_session {
    std::optional<on_screen_window> window;  // the login window, then the main window

    void write_history(const std::string& section, const std::vector<std::string>& entries)
    {
        std::ofstream file(box.root() / "documents" / "Orvantel" / "TAMBRA_Client.ini", std::ios::app);
        file << "[" << section << "]\n";
        for (size_t i = 0; i < entries.size(); ++i) file << i + 1 << "=" << entries[i] << "\n";
    }
    // The program started, with the pointer resting on its login window (without a window manager the
    // keys go where it rests) and the update check over.
    void open()
    {
        window = start();
        ASSERT_TRUE(window);
        ASSERT_TRUE(box.wait_for_log("获取升级信息失败！")) << "the update check ends at once without a server";
        command_output("xdotool mousemove " + std::to_string(window->geometry.at("X") + window->width() / 2) + " " +
                       std::to_string(window->geometry.at("Y") + 8));
    }
    // The program's visible windows other than the one in use.
    std::vector<on_screen_window> others() const
    {
        std::vector<on_screen_window> found;
        for (const std::string& id : visible_windows("Tambra_Client"))
            if (id != window->id) found.push_back(on_screen_window::at(id));
        return found;
    }

    // The login window's history button reached by keys: back from the account, where the window
    // opens, past its close, minimize and settings buttons.
    bool back_to_history_button()
    {
        keys("shift+Tab shift+Tab shift+Tab shift+Tab");
        return eventually([&] { return cue_round(seen(*window, kHistoryButton), QRect(QPoint(), kHistoryButton.size())); });
    }
    // The program started with three names in its login-name history, and the history opened by keys.
    std::optional<on_screen_window> open_login_names()
    {
        write_history("LoginNameHistory", {"7001", "7002", "7003"});
        open();
        if (HasFatalFailure()) return std::nullopt;
        EXPECT_TRUE(back_to_history_button()) << "the history button has the focus cue";
        keys("space");
        return history();
    }
    std::optional<on_screen_window> history()
    {
        std::optional<on_screen_window> found;
        eventually([&] {
            const std::vector<on_screen_window> shown = others();
            if (!shown.empty()) found = shown.front();
            return found.has_value();
        });
        return found;
    }
    bool history_closed()
    {
        return eventually([&] { return others().empty(); });
    }
    // The row of the login-name history that shows the focus cue, once one does; -1 when none does.
    static int focused_row(const on_screen_window& list, int expected)
    {
        int row = -1;
        eventually([&] {
            const QImage image = seen(list);
            row = -1;
            for (int r = 0; (r + 1) * kNameRow <= image.height(); ++r)
                if (cue_round(image, QRect(0, r * kNameRow, CLoginNameHistoryDlg::kWidth, kNameRow))) row = r;
            return row == expected;
        });
        return row;
    }
    std::string saved_history() const
    {
        return login_test::read(box.root() / "documents" / "Orvantel" / "TAMBRA_Client.ini");
    }

    // Logged in by keys: the main window in use, the pointer resting on its pages away from every control.
    void log_in()
    {
        open();
        ASSERT_FALSE(HasFatalFailure());
        command_output("xdotool type 7001");
        keys("Tab");
        command_output("xdotool type s3cret");
        keys("Return");
        std::vector<std::string> windows;
        ASSERT_TRUE(eventually([&] {
            windows = visible_windows("Tambra_Client");
            return windows.size() == 1 && windows[0] != window->id;
        })) << windows_report("Tambra_Client");
        window = on_screen_window::at(windows[0]);
        rest_pointer();
    }
    void rest_pointer() const
    {
        command_output("xdotool mousemove " + std::to_string(window->geometry.at("X") + window->width() / 2) + " " +
                       std::to_string(window->geometry.at("Y") + window->height() / 2));
    }
    void click_number_edit() const
    {
        window->click(kNumberEdit.center().x(), kNumberEdit.center().y());
        rest_pointer();
    }
    // The number list is a window of its own: seen by its light rows over the tool bar's dark band.
    bool number_list_shown() const { return qGray(seen(*window, QRect(kUnderNumberEdit, QSize(1, 1))).pixel(0, 0)) > 128; }
    bool number_list_shut() const
    {
        return eventually([&] { return !number_list_shown(); });
    }
};

// In the account, Alt+Down and F4 open the history as its button does.
TEST_F(drop_downs_by_keys, LoginNamesOpenByAltDownAndF4)
{
    write_history("LoginNameHistory", {"7001", "7002"});
    open();
    keys("alt+Down");
    std::optional<on_screen_window> list = history();
    ASSERT_TRUE(list) << "Alt+Down opens the history";
    EXPECT_EQ(focused_row(*list, 0), 0);
    keys("Escape");
    ASSERT_TRUE(history_closed());
    keys("F4");
    list = history();
    ASSERT_TRUE(list) << "F4 opens the history";
    keys("Down Return");
    ASSERT_TRUE(history_closed());
    command_output("xdotool type s3cret");
    keys("Return");
    EXPECT_EQ(next_login_account(*sim), "7002");
}

TEST_F(drop_downs_by_keys, LoginNamesOpenOnTheFirstNameAndUpDownAndEnterPickOne)
{
    std::optional<on_screen_window> list = open_login_names();
    ASSERT_TRUE(list);
    EXPECT_EQ(focused_row(*list, 0), 0) << "opens with the focus on the first name";
    screenshot(*list, "login_names_first");
    keys("Down");
    EXPECT_EQ(focused_row(*list, 1), 1);
    keys("Down");
    EXPECT_EQ(focused_row(*list, 2), 2);
    keys("Down");
    EXPECT_EQ(focused_row(*list, 2), 2) << "Down stays among the names";
    keys("Up");
    EXPECT_EQ(focused_row(*list, 1), 1);
    keys("Return");
    ASSERT_TRUE(history_closed());

    // The name picked is the account of the next login.
    command_output("xdotool type s3cret");
    keys("Return");
    EXPECT_EQ(next_login_account(*sim), "7002");
    EXPECT_TRUE(desktop_runs());
}

TEST_F(drop_downs_by_keys, TabReachesClearLastAndTheNextOpeningStartsAtTheFirstName)
{
    std::optional<on_screen_window> list = open_login_names();
    ASSERT_TRUE(list);
    for (int row = 1; row <= 3; ++row) {
        keys("Tab");
        EXPECT_EQ(focused_row(*list, row), row) << "Tab goes down the list, the clear button last";
    }
    screenshot(*list, "login_names_clear");
    // Enter on the clear button leaves the list as it is: Up after it still moves in the open list.
    keys("Return Up");
    EXPECT_EQ(focused_row(*list, 2), 2);
    EXPECT_EQ(others().size(), 1u);
    keys("Escape");
    ASSERT_TRUE(history_closed());

    // Space at the reopened list picks its first name: the list is kept.
    keys("space");
    list = history();
    ASSERT_TRUE(list);
    EXPECT_EQ(focused_row(*list, 0), 0) << "each opening starts at the first name";
    keys("space");
    ASSERT_TRUE(history_closed());
    for (const char* name : {"1=7001", "2=7002", "3=7003"}) EXPECT_NE(saved_history().find(name), std::string::npos) << name;
    command_output("xdotool type s3cret");
    keys("Return");
    EXPECT_EQ(next_login_account(*sim), "7001");
    EXPECT_TRUE(desktop_runs());
}

// Logged in by keys: Tab and Shift+Tab pass the number edit without opening its history; a click opens
// it, and Tab onwards or Escape closes it.
TEST_F(drop_downs_by_keys, NumberHistoryOpensOnAClickAndClosesWhenTheFocusLeaves)
{
    ASSERT_NO_FATAL_FAILURE(log_in());
    const auto shown = [&] { return number_list_shown(); };
    const auto shut = [&] { return number_list_shut(); };
    // The edit shows its grey hint while it holds no number and has no focus.
    const auto hint = [&] {
        const QImage edit = seen(*window, kNumberEdit);
        int grey = 0;
        for (int y = 0; y < edit.height(); ++y)
            for (int x = 0; x < edit.width(); ++x) grey += edit.pixel(x, y) == kHint;
        return grey >= kHintPixels;
    };
    const auto hint_is = [&](bool wanted) { return eventually([&] { return hint() == wanted; }); };
    ASSERT_TRUE(hint_is(true)) << "the window shows its number edit";

    const auto click_edit = [&] { click_number_edit(); };
    click_edit();
    ASSERT_TRUE(eventually(shown)) << "a click into the edit opens the list";
    screenshot(*window, "number_history_clicked");
    keys("Tab");
    EXPECT_TRUE(shut()) << "Tab out of the edit closes the list";
    ASSERT_TRUE(hint_is(true));
    screenshot(*window, "number_history_tabbed_out");

    // Into the edit by keys, backwards and forwards: the hint goes and the list stays shut. Each key is
    // seen by the hint going or coming back before the next one.
    keys("shift+Tab");
    ASSERT_TRUE(hint_is(false)) << "Shift+Tab back into the edit";
    EXPECT_FALSE(eventually(shown, kListShows)) << "Shift+Tab into the edit opened the list";
    keys("shift+Tab");
    ASSERT_TRUE(hint_is(true));
    keys("Tab");
    ASSERT_TRUE(hint_is(false)) << "Tab into the edit";
    EXPECT_FALSE(eventually(shown, kListShows)) << "Tab into the edit opened the list";
    screenshot(*window, "number_edit_tabbed");
    keys("Tab");
    ASSERT_TRUE(hint_is(true));
    EXPECT_FALSE(shown());

    click_edit();
    ASSERT_TRUE(eventually(shown));
    keys("Escape");
    EXPECT_TRUE(shut()) << "Escape closes the list";
    EXPECT_TRUE(desktop_runs());
}

// The list opened at the click into the edit closes at the dial (Ctrl+Enter), and the one Escape after
// the answer hangs up; opened again, it closes when a call comes.
TEST_F(drop_downs_by_keys, NumberHistoryClosesAtADialAndACall)
{
    ASSERT_NO_FATAL_FAILURE(log_in());
    const auto state_is = [&](int wanted) {
        return eventually([&] {
            const std::optional<platform_sim::agent_session> agent = sim->session("7001");
            return agent && agent->state == wanted;
        });
    };
    const platform_sim::role::key hang_up{quorvex::Class_Client, quorvex::Type_Client_AgentHangupCall};
    const auto hang_ups = [&] {
        return sim->get(platform_sim::roles::user_state).received(hang_up).size() + sim->get(platform_sim::roles::acd).received(hang_up).size();
    };
    keys("alt+w");  // ready for calls
    ASSERT_TRUE(state_is(kWaiting));

    click_number_edit();
    ASSERT_TRUE(eventually([&] { return number_list_shown(); }));
    command_output("xdotool type 13900001111");
    keys("ctrl+Return");
    EXPECT_TRUE(number_list_shut()) << "the dial closes the list";
    ASSERT_TRUE(state_is(kTalking)) << "the called party answers";
    screenshot(*window, "number_history_after_dial");
    keys("Escape");
    EXPECT_TRUE(eventually([&] { return hang_ups() > 0; })) << "one Escape hangs up";

    keys("alt+f");  // the after-call work done
    ASSERT_TRUE(state_is(kWaiting));
    click_number_edit();  // it holds the number: no list
    keys("ctrl+a BackSpace Tab");  // emptied and left: its hint is back
    click_number_edit();
    ASSERT_TRUE(eventually([&] { return number_list_shown(); }));
    platform_sim::scripted_call call;
    call.agent = "7001";
    call.after_ready = 0ms;
    ASSERT_TRUE(sim->deliver_call(call));
    EXPECT_TRUE(number_list_shut()) << "the ringing call closes the list";
    EXPECT_TRUE(desktop_runs());
}
