// The tool bar's captions on a 1024 x 768 main window, where its slots close up: one type size for all,
// never below the size that reads in the language, each caption whole or elided within its own slot,
// never running into its neighbour, and an elided one's whole text in its tip, in both languages. The
// slots take the widths their captions need: at most one caption is cut.

#include "frame_fixture.h"

#include "desktop/shell/frame/BarControls.h"
#include "desktop/shell/frame/FrameButton.h"
#include "desktop/shell/session/AgentSession.h"

#include <QFontMetrics>
#include <QTest>

#include <set>

using namespace frame_test;

namespace {

const QColor kToolBand(0x1E, 0x2A, 0x38);

// A pixel of the button's drawing that is not the band behind it.
bool ink(QRgb pixel)
{
    return std::abs(qRed(pixel) - kToolBand.red()) + std::abs(qGreen(pixel) - kToolBand.green()) +
               std::abs(qBlue(pixel) - kToolBand.blue()) >
           48;
}

}  // namespace

struct tool_bar_captions : frame_window {
    // Every slot of the phone mode taken: monitor, second verification, SMS and the conference too;
    // or those of a plain agent's first day (no monitor, verification or SMS).
    void arrange(const char* package, int width = 1024, bool every_slot = true)
    {
        open_window(package);
        AgentSession& s = dlg->Session();
        s.m_nRole = every_slot ? 3 : 2;
        s.m_nIvrReturn = every_slot ? 2 : 0;
        s.m_bSmsEnabled = every_slot;
        s.m_bCanConference = true;
        s.m_strDisplayAccount = "Ann";
        s.m_strAccount = "7001@acme";
        CMainFrame& f = *frame();
        f.resize(width, 768);
        f.show();
        f.UpdateAgentLabel();
        ASSERT_EQ(f.ArrangeToolbar(), 0);
        settle();
    }
    // The captioned buttons of the tool bar's slots, whether shown in this state or not.
    std::vector<FrameButton*> captioned()
    {
        std::vector<FrameButton*> buttons;
        for (FrameButton* b : frame()->Bar(230)->findChildren<FrameButton*>())
            if (b->geometry().top() == 9 && b->height() == 44) buttons.push_back(b);  // the 44-pixel slots
        return buttons;
    }
    // Counts the captions it finds cut.
    void check(const std::string& language, int smallest_that_reads, int width = 1024, bool every_slot = true)
    {
        arrange(language == "en" ? ResourceLoader::kEnglishPackage : ResourceLoader::kChinesePackage, width, every_slot);
        const std::vector<FrameButton*> buttons = captioned();
        ASSERT_GE(buttons.size(), 20u);
        std::set<int> sizes;
        for (FrameButton* b : buttons) {
            SCOPED_TRACE(b->objectName().toStdString() + " " + b->text().toStdString());
            sizes.insert(b->CaptionFont().pixelSize());
            EXPECT_GE(b->CaptionFont().pixelSize(), smallest_that_reads);
            // Whole, or elided (and then it says so), and inside its button.
            const QString shown = b->ShownCaption();
            EXPECT_TRUE(shown == b->text() || (shown.endsWith(QChar(0x2026)) && shown.size() > 1)) << shown.toStdString();
            // A cut caption's tip says it whole.
            if (shown != b->text()) {
                ++cut;
                EXPECT_TRUE(b->toolTip().contains(b->text())) << b->toolTip().toStdString();
            }
            const QRect letters = b->CaptionRect();
            EXPECT_GE(letters.left(), 0);
            EXPECT_LE(letters.right(), b->width() - 1);
            EXPECT_LE(QFontMetrics(b->CaptionFont()).horizontalAdvance(shown), letters.width());
            // What is drawn: no letter outside that rectangle.
            const QImage drawn = b->grab().toImage();
            const QRect allowed = letters.adjusted(-1, -1, 1, 1);
            for (int y = letters.top(); y < b->height(); ++y)
                for (int x = 0; x < b->width(); ++x) {
                    if (ink(drawn.pixel(x, y))) {
                        ASSERT_TRUE(allowed.contains(x, y)) << x << "," << y;
                    }
                }
        }
        EXPECT_EQ(sizes.size(), 1u);
        // Captions of buttons in different slots neither touch nor overlap.
        for (FrameButton* a : buttons)
            for (FrameButton* b : buttons) {
                if (a->x() >= b->x()) continue;
                const QRect left = a->CaptionRect().translated(a->pos()), right = b->CaptionRect().translated(b->pos());
                EXPECT_LT(left.right() + 1, right.left()) << a->text().toStdString() << " | " << b->text().toStdString();
            }
        screenshot(*frame(), "tool_bar_" + std::to_string(width) + (every_slot ? "_" : "_first_day_") + language);
    }
    int cut = 0;
};

// Latin letters still read at 9 pixels, Chinese glyphs only from 11: at 1024 pixels with every slot
// taken (and a long label) some captions are cut rather than drawn smaller.
TEST_F(tool_bar_captions, AtOneSizeEachWithinItsSlotInEnglish)
{
    check("en", 9);
    EXPECT_GT(cut, 0);
}

TEST_F(tool_bar_captions, AtOneSizeEachWithinItsSlotInChinese)
{
    check("zh", 11);
    EXPECT_GT(cut, 0);
}

// A plain agent's tool bar at 1024 pixels: every caption whole, or one cut at most, in both languages.
TEST_F(tool_bar_captions, AtTheFirstDayEveryCaptionReads)
{
    for (const char* language : {"en", "zh"}) {
        SCOPED_TRACE(language);
        cut = 0;
        check(language, std::string(language) == "en" ? 9 : 11, 1024, false);
        EXPECT_LE(cut, 1);
    }
}

// Where the slots stand apart (a wide screen) the letters take the button's whole width: the
// four-character Chinese captions are whole.
TEST_F(tool_bar_captions, OnAWideScreenEveryChineseCaptionIsWhole)
{
    check("zh", 11, 1920);
    EXPECT_EQ(cut, 0);
}

// On the common desk screen every slot taken still leaves every caption whole, in both languages.
TEST_F(tool_bar_captions, At1366EveryCaptionIsWhole)
{
    for (const char* language : {"en", "zh"}) {
        SCOPED_TRACE(language);
        cut = 0;
        check(language, std::string(language) == "en" ? 9 : 11, 1366);
        EXPECT_EQ(cut, 0);
    }
}

// The caption the tip of a cut one shows is the whole text, put before the command's tip.
TEST_F(tool_bar_captions, ACutCaptionsTipSaysItWholeBeforeTheCommandsTip)
{
    open_window(ResourceLoader::kEnglishPackage);
    auto* wrap_up = qobject_cast<FrameButton*>(frame()->Control(495));
    ASSERT_NE(wrap_up, nullptr);
    const QString command_tip = QString::fromStdString(GetDesktopString("CToolTipCtrl", FindBarControl(495)->tip));
    ASSERT_TRUE(command_tip.startsWith("After-call work"));
    wrap_up->resize(20, 44);
    ASSERT_NE(wrap_up->ShownCaption(), "Wrap-up");
    EXPECT_EQ(wrap_up->toolTip(), "Wrap-up\n" + command_tip);
    wrap_up->resize(44, 44);
    wrap_up->SetCaptionPixels(FrameButton::kSmallestLatinPixels);
    ASSERT_EQ(wrap_up->ShownCaption(), "Wrap-up");
    EXPECT_EQ(wrap_up->toolTip(), command_tip);
}

// A tool-bar button reached by the keys shows the focus cue on the dark band, a lit edge on every side
// of the captioned slots and of the small picture buttons alike; focused by a click it shows none.
TEST_F(tool_bar_captions, AButtonReachedByTheKeysShowsTheFocusCueOnTheBand)
{
    arrange(ResourceLoader::kChinesePackage);
    QApplication::setActiveWindow(frame());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame()));
    FrameButton* slot = nullptr;
    for (FrameButton* b : captioned())
        if (slot == nullptr && b->isVisible() && b->isEnabled()) slot = b;
    ASSERT_NE(slot, nullptr);
    for (FrameButton* b : {slot, qobject_cast<FrameButton*>(frame()->Control(365))}) {
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisible() && b->isEnabled());
        const std::string id = b->objectName().toStdString();
        SCOPED_TRACE(id);
        const QImage rest = b->grab().toImage();
        QTest::keyClick(b, Qt::Key_Shift);  // the keys are in use
        b->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(b->hasFocus());
        const QImage cued = b->grab().toImage();
        screenshot(*frame(), "tool_bar_focus_" + id);
        const int w = b->width(), h = b->height();
        for (QPoint edge : {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)}) {
            EXPECT_FALSE(ink(rest.pixel(edge))) << edge.x() << "," << edge.y();
            EXPECT_TRUE(ink(cued.pixel(edge))) << edge.x() << "," << edge.y();
        }
        b->clearFocus();
        b->setFocus(Qt::MouseFocusReason);
        EXPECT_FALSE(ink(b->grab().toImage().pixel(w / 2, 0)));
    }
}
