/*
 * Shows a notice whose label counts down one step per timer tick and which hides itself when the
 * count has run out. Start stores the seconds, shows the first number and starts the timer; each
 * tick lowers the counter and rewrites the label.
 */
#include "desktop/shell/CACDAutoLoginDlg.h"

#include "desktop/controls/DesktopTexts.h"
#include "desktop/controls/PopupPlacement.h"

#include <QLabel>

namespace {

constexpr int kTemplate = 269;
constexpr int kBackground = 274;
constexpr int kWidthDlu = 190, kHeightDlu = 94;
constexpr const char* kSection = "CACDAutoLoginDlg";
constexpr int kTextIndent = 12;

QString text(const char* key)
{
    return QString::fromStdString(GetDesktopString(kSection, key));
}

}  // namespace

CACDAutoLoginDlg::CACDAutoLoginDlg(QWidget* parent) : CBkDialog(parent)
{
    setObjectName(QString::number(kTemplate));
    SetBitmap(ProgramBitmap(kBackground));
    // The size is fixed before the labels are placed, because their geometry is worked out from
    // width() and height().
    setFixedSize(DluX(kWidthDlu), DluY(kHeightDlu));
    title_ = new QLabel(text("STATIC_TITLE"), this);
    title_->setObjectName("891");
    title_->setGeometry(10, 8, width() - 20, 20);
    countdown_ = new QLabel(this);
    countdown_->setObjectName("878");
    countdown_->setFrameStyle(QFrame::Box);
    countdown_->setIndent(kTextIndent);
    countdown_->setWordWrap(true);
    countdown_->setGeometry(10, 40, width() - 20, height() - 60);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &CACDAutoLoginDlg::tick);
}

void CACDAutoLoginDlg::Start(int seconds)
{
    if (seconds <= 0) return;
    // Calling Start during a countdown begins again from the new number.
    timer_.stop();
    remaining_ = seconds;
    show_text();
    CentreOnScreen(this);
    show();
    timer_.start();
}

void CACDAutoLoginDlg::tick()
{
    // Zero is shown for a full tick before hiding: Start(3) shows 3, 2, 1, 0 and hides on the
    // fourth tick.
    if (remaining_ <= 0) {
        timer_.stop();
        hide();
        return;
    }
    --remaining_;
    show_text();
}

void CACDAutoLoginDlg::show_text()
{
    // arg() replaces the lowest-numbered place marker, such as %1, so the looked-up text must
    // contain one for the number to appear.
    countdown_->setText(text("STRING_COUNTDOWN").arg(remaining_));
}

QString CACDAutoLoginDlg::Text() const
{
    return countdown_->text();
}
