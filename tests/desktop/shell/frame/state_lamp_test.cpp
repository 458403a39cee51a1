// The state lamp says the agent's state in words of the package's language (with the chosen rest
// reason), looks logged out before any login, and the status line's network part follows the call in
// words, picture and tip.

#include "frame_fixture.h"

#include "desktop/controls/CMyMsgBoxDlg.h"
#include "desktop/shell/frame/StateDisplay.h"
#include "desktop/shell/frame/TelephonyCommands.h"

#include <QLabel>
#include <QMenu>
#include <QRegularExpression>

using namespace frame_test;

namespace {

// Pixels of the words: bright ones right of the light.
int word_pixels(const QImage& lamp)
{
    int n = 0;
    for (int y = 0; y < lamp.height(); ++y)
        for (int x = 22; x < lamp.width() - 4; ++x) n += qAlpha(lamp.pixel(x, y)) > 0 && qGray(lamp.pixel(x, y)) > 150;
    return n;
}

// The network indicator as drawn: how many of its bars are lit, and in which colour.
struct bars {
    int lit = 0;
    std::string colour = "none";
};

std::string colour_name(const QColor& c)
{
    const int h = c.hsvHue();
    if (h >= 90 && h <= 160) return "green";
    if (h >= 25 && h <= 60) return "amber";
    if (h <= 15 || h >= 345) return "red";
    return "other";
}

// Lit: a saturated colour; the unlit bars and the background are greys.
bars lit_bars(const QImage& drawn)
{
    bars b;
    bool in_bar = false;
    for (int x = 0; x < drawn.width(); ++x) {
        bool lit_column = false;
        for (int y = 0; y < drawn.height(); ++y) {
            const QColor c = QColor::fromRgba(drawn.pixel(x, y));
            if (c.alpha() < 128 || c.hsvSaturation() < 100) continue;
            lit_column = true;
            const std::string name = colour_name(c);
            b.colour = b.colour == "none" || b.colour == name ? name : "mixed";
        }
        if (lit_column && !in_bar) ++b.lit;
        in_bar = lit_column;
    }
    return b;
}

}  // namespace

struct state_lamp : frame_window {
    QLabel* lamp() { return static_cast<QLabel*>(frame()->Control(457)); }
    QImage picture() { return lamp()->pixmap().toImage(); }
    QRgb light() { return picture().pixel(10, 10); }
    QString network() { return static_cast<QLabel*>(frame()->Control(549))->text(); }
    void state(int s) { platform::send_message(frame(), frame_msg::WM_AGENT_STATE, s); }
    static QString text(const char* section, const char* key)
    {
        return QString::fromStdString(GetDesktopString(section, key));
    }
};

TEST_F(state_lamp, SaysEachStateInTheAgentsLanguage)
{
    const struct {
        int state;
        const char *en, *zh;
    } rows[] = {{1, "Ready", "空闲"},     {2, "Ringing", "振铃"},    {3, "Break", "小休"},
                {4, "Talking", "通话"},   {7, "Wrap-up", "话后处理"}, {8, "On hold", "保持"},
                {10, "Dialling", "拨号中"}, {15, "Conference", "会议"}, {17, "In the IVR", "IVR中"}};
    for (const char* package : {ResourceLoader::kEnglishPackage, ResourceLoader::kChinesePackage}) {
        use_language(package);
        const bool english = package == std::string(ResourceLoader::kEnglishPackage);
        for (const auto& r : rows) {
            state(r.state);
            EXPECT_EQ(lamp()->toolTip(), QString::fromUtf8(english ? r.en : r.zh)) << r.state;
            EXPECT_GT(word_pixels(picture()), 10) << package << " " << r.state;
        }
        for (int s = 0; s < 18; ++s) EXPECT_NE(text("CMainFrame", LookOf(s)->name_key).toStdString(), kTextNotFound) << s;
    }
    EXPECT_EQ(LookOf(18), nullptr);
    EXPECT_EQ(LookOf(-1), nullptr);
}

TEST_F(state_lamp, LoggedOutIsGreyAndRingingIsNotHold)
{
    // Before any login: the logged-out words on a grey light, not the green of Ready.
    EXPECT_EQ(lamp()->toolTip(), "Logged out");
    EXPECT_TRUE(qRed(light()) == qGreen(light()) && qGreen(light()) == qBlue(light()));
    state(1);
    EXPECT_GT(qGreen(light()), qRed(light()) + 40);
    state(2);
    const QRgb ringing = light();
    state(4);
    state(8);
    EXPECT_GT(std::abs(qRed(light()) - qRed(ringing)) + std::abs(qBlue(light()) - qBlue(ringing)), 100);
    // Logged out again (the service lost): grey once more.
    state(0);
    EXPECT_TRUE(qRed(light()) == qGreen(light()) && qGreen(light()) == qBlue(light()));
}

TEST_F(state_lamp, TheChosenRestReasonGoesWithTheBreak)
{
    QMenu* reasons = frame()->Telephony()->ReasonMenu();
    reasons->actions()[1]->setText("Meeting");
    platform::send_message(frame(), frame_msg::WM_COMMAND, CMainFrame::kCmdFirstParkReason + 1);
    state(3);
    EXPECT_EQ(lamp()->toolTip(), "Break: Meeting");
    const QImage with_reason = picture();
    state(1);
    state(3);  // a break the platform starts has no reason
    EXPECT_EQ(lamp()->toolTip(), "Break");
    EXPECT_NE(picture(), with_reason);
    // A reason too long for the lamp: the lamp shows what fits, the tip all of it.
    frame()->SetParkReason("Training with the team leader on the new tariffs");
    state(3);
    EXPECT_EQ(lamp()->toolTip(), "Break: Training with the team leader on the new tariffs");
    EXPECT_GT(word_pixels(picture()), 10);
}

TEST_F(state_lamp, TheNetworkPartFollowsTheCall)
{
    EXPECT_EQ(network(), "Not in a call");
    state(1);
    state(2);
    EXPECT_EQ(network(), "In a call");
    state(4);
    platform::send_message(frame(), frame_msg::WM_NET_STATUS, reinterpret_cast<intptr_t>(new std::string("12.5%")));
    EXPECT_EQ(network(), "Network: fair");
    state(8);  // the same call: the report stands
    EXPECT_EQ(network(), "Network: fair");
    state(7);
    EXPECT_EQ(network(), "Not in a call");
    EXPECT_EQ(frame()->NetLevel(), 0);
}

// The indicator's picture says what its words say (three green bars good, two amber fair, one red poor or
// bad, none lit without a report), and its tip says what that means; drawn as the status line shows it.
TEST_F(state_lamp, TheNetworkPictureAgreesWithItsWordsAndItsTipSaysWhatTheyMean)
{
    const struct {
        int state;
        const char* report;  // null: none
        const char *words, *tip;
        bars picture;
    } rows[] = {{1, nullptr, "STATIC_NET_STATUS", "NET_TIP", {0, "none"}},
                {4, nullptr, "STATIC_NET_STATUS_CALL", "NET_TIP_CALL", {0, "none"}},
                {4, "2.5%", "STATIC_NET_STATUS1", "NET_TIP1", {3, "green"}},
                {4, "12.5%", "STATIC_NET_STATUS2", "NET_TIP2", {2, "amber"}},
                {4, "50%", "STATIC_NET_STATUS3", "NET_TIP3", {1, "red"}},
                {4, "95%", "STATIC_NET_STATUS4", "NET_TIP4", {1, "red"}}};
    for (const auto& [package, language] : {std::pair{ResourceLoader::kEnglishPackage, "en"},
                                            std::pair{ResourceLoader::kChinesePackage, "zh"}}) {
        open_window(package);
        QWidget* picture = frame()->Control(838);
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(language) + " " + r.words);
            state(r.state);
            if (r.report) platform::send_message(frame(), frame_msg::WM_NET_STATUS, reinterpret_cast<intptr_t>(new std::string(r.report)));
            EXPECT_EQ(network(), text("CMainFrame", r.words));
            const bars drawn = lit_bars(picture->grab().toImage());
            EXPECT_EQ(drawn.lit, r.picture.lit);
            EXPECT_EQ(drawn.colour, r.picture.colour);
            const QString tip = text("CMainFrame", r.tip);
            EXPECT_FALSE(tip.isEmpty());
            EXPECT_NE(tip, "STRING_NOT_FOUND");
            EXPECT_EQ(picture->toolTip().toStdString(), tip.toStdString());
            EXPECT_EQ(frame()->Control(549)->toolTip().toStdString(), tip.toStdString());
            // A level's tip names the level as the words do ("good" of "Network: good").
            if (!r.report) continue;
            EXPECT_TRUE(tip.contains(network().section(QRegularExpression("[:：]"), 1).trimmed()));
            if (std::string(r.words) == "STATIC_NET_STATUS1")
                screenshot(*frame()->Bar(232), std::string("status_line_network_good_") + language);
        }
        state(1);
        screenshot(*frame()->Bar(232), std::string("status_line_no_call_") + language);
    }
}

// The exit question in both languages: its line break breaks the line.
TEST_F(state_lamp, ExitBoxInBothLanguages)
{
    for (const auto& [package, suffix] : {std::pair{ResourceLoader::kEnglishPackage, "en"},
                                          std::pair{ResourceLoader::kChinesePackage, "zh"}}) {
        use_language(package);
        CMyMsgBoxDlg box(text("CMainFrame", "STRING_EXIT_TITLE").toStdString(),
                         text("CMainFrame", "STRING_EXIT_CONFIRM").toStdString(), 1);
        box.show();
        const QString shown = box.findChild<QLabel*>("528")->text();
        EXPECT_TRUE(shown.contains('\n') && !shown.contains("\\n")) << suffix;
        screenshot(box, std::string("exit_box_") + suffix);
    }
}
