/*
 * Paints a progress bar as bands laid from the left or top edge until one ends past the filled
 * length, then covers the rest with the background. The setters store numbers and ask for a
 * repaint; geometry and colours are worked out anew at each paint, so a colour field written from
 * outside shows at the next one.
 */
#include "desktop/controls/CGradientProgressCtrl.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kBlackBands = 255;

}  // namespace

CGradientProgressCtrl::CGradientProgressCtrl(QWidget* parent, Qt::Orientation orientation)
    : QWidget(parent), m_clrBkGround(palette().color(QPalette::Button)), orientation_(orientation)
{
}

void CGradientProgressCtrl::SetRange(int lower, int upper)
{
    lower_ = lower;
    upper_ = upper;
    SetPos(lower);
}

void CGradientProgressCtrl::SetPos(int position)
{
    position_ = position;
    update();
}

// Bands of the start colour (vertical: stepping towards the end colour) up to the band that passes
// the position, then the background.
void CGradientProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);  // Qt paints widgets off-screen and copies them once
    const bool vertical = orientation_ == Qt::Vertical;
    const int length = vertical ? height() : width();
    // The cast keeps the fraction: 30 of 100 on 200 pixels gives 60, where whole-number division
    // would give 0. An upper bound of 0 fills nothing instead of dividing by it.
    const int filled = upper_ != 0 ? static_cast<int>(static_cast<double>(position_) / upper_ * length) : 0;

    int dr = m_clrEnd.red() - m_clrStart.red();
    int dg = m_clrEnd.green() - m_clrStart.green();
    int db = m_clrEnd.blue() - m_clrStart.blue();
    // One band per step of the channel that changes most: red to blue changes by 255, so 255
    // bands.
    int bands = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    if (bands == 0) {
        bands = m_clrStart == Qt::black ? kBlackBands : std::max({m_clrStart.red(), m_clrStart.green(), m_clrStart.blue()});
        dr = m_clrStart.red();
        dg = m_clrStart.green();
        db = m_clrStart.blue();
    }
    if (bands == 0) bands = kBlackBands;
    // Kept fractional so the bands cover the length: 100 pixels in 255 bands give 0.39 each, and a
    // band whose two ends round to the same pixel paints nothing.
    const double band = static_cast<double>(length) / bands;
    for (int i = 0; i < bands; ++i) {
        const int from = static_cast<int>(i * band);
        const int to = static_cast<int>((i + 1) * band);
        if (vertical) {
            const QColor c((m_clrStart.red() + i * dr / bands) & 0xFF, (m_clrStart.green() + i * dg / bands) & 0xFF,
                           (m_clrStart.blue() + i * db / bands) & 0xFF);
            p.fillRect(QRect(QPoint(0, from), QPoint(width(), to - 1)), c);
        } else {
            p.fillRect(QRect(QPoint(from, 0), QPoint(to - 1, height())), m_clrStart);
        }
        if (to > filled) {
            if (vertical) {
                p.fillRect(QRect(0, to, width(), height() - to), m_clrBkGround);
            } else {
                p.fillRect(QRect(to, 0, width() - to, height()), m_clrBkGround);
            }
            break;
        }
    }
    // The percentage counts from the lower bound: 75 in a range of 50 to 150 shows 25. Equal
    // bounds would divide by zero.
    if (m_bShowPercent && upper_ != lower_) {
        p.setPen(m_clrText);
        const double percent = (position_ - lower_) * 100.0 / (upper_ - lower_);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::asprintf("%3.0f %%", percent));
    }
}
