// The tool bar's captions on a 1024 x 768 main window, where its slots close up: one type size for all,
// each caption whole or elided within its own slot, never running into its neighbour, in both languages.

#include "frame_fixture.h"

#include "desktop/shell/frame/FrameButton.h"
#include "desktop/shell/session/AgentSession.h"

#include <QFontMetrics>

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
    // Every slot of the phone mode taken: monitor, second verification, SMS and the conference too.
    void arrange_at_1024(const char* package)
    {
        open_window(package);
        AgentSession& s = dlg->Session();
        s.m_nRole = 3;
        s.m_nIvrReturn = 2;
        s.m_bSmsEnabled = true;
        s.m_bCanConference = true;
        s.m_strDisplayAccount = "Ann";
        s.m_strAccount = "7001@acme";
        CMainFrame& f = *frame();
        f.resize(1024, 768);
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
    void check(const std::string& language)
    {
        arrange_at_1024(language == "en" ? ResourceLoader::kEnglishPackage : ResourceLoader::kChinesePackage);
        const std::vector<FrameButton*> buttons = captioned();
        ASSERT_GE(buttons.size(), 20u);
        std::set<int> sizes;
        for (FrameButton* b : buttons) {
            SCOPED_TRACE(b->objectName().toStdString() + " " + b->text().toStdString());
            sizes.insert(b->CaptionFont().pixelSize());
            // Whole, or elided (and then it says so), and inside its button with a pixel to spare.
            const QString shown = b->ShownCaption();
            EXPECT_TRUE(shown == b->text() || (shown.endsWith(QChar(0x2026)) && shown.size() > 1)) << shown.toStdString();
            const QRect letters = b->CaptionRect();
            EXPECT_GE(letters.left(), 1);
            EXPECT_LE(letters.right(), b->width() - 2);
            EXPECT_LE(QFontMetrics(b->CaptionFont()).horizontalAdvance(shown), letters.width());
            // What is drawn: no letter outside that rectangle, none in the button's outer columns.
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
        screenshot(*frame(), "tool_bar_1024_" + language);
    }
};

TEST_F(tool_bar_captions, AtOneSizeEachWithinItsSlotInEnglish) { check("en"); }

TEST_F(tool_bar_captions, AtOneSizeEachWithinItsSlotInChinese) { check("zh"); }
