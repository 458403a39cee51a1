/*
 * Paints a text as a seven-segment display stretched over the whole widget. Each character gets a
 * cell, Segments names the strokes that light up in it, and segment() turns a stroke's letter into
 * a rectangle; unlit strokes are drawn too, in the off colour.
 */
#include "desktop/controls/CDigistring.h"

#include <QPainter>

namespace {

constexpr const char* kAll = "abcdefg";
constexpr double kNarrowShare = 0.4;  // ':' and '.' take this share of a digit's width

bool narrow(QChar c) { return c == ':' || c == '.'; }

// Segment s of a digit cell, as a rectangle in the cell.
QRectF segment(char s, const QRectF& cell)
{
    // In a cell 48 wide and 100 high the strokes are 8 thick: a, g and d start at 0, 46 and 92,
    // and the upright ones are 42 long.
    const double t = std::max(1.0, cell.width() / 6);  // thickness
    const double l = cell.left(), r = cell.right() - t, top = cell.top(), mid = cell.center().y() - t / 2,
                 bottom = cell.bottom() - t, half = cell.height() / 2 - t;
    switch (s) {
    case 'a': return QRectF(l + t, top, cell.width() - 2 * t, t);
    case 'b': return QRectF(r, top + t, t, half);
    case 'c': return QRectF(r, mid + t, t, half);
    case 'd': return QRectF(l + t, bottom, cell.width() - 2 * t, t);
    case 'e': return QRectF(l, mid + t, t, half);
    case 'f': return QRectF(l, top + t, t, half);
    default: return QRectF(l + t, mid, cell.width() - 2 * t, t);
    }
}

}  // namespace

CDigistring::CDigistring(QWidget* parent) : QWidget(parent) {}

void CDigistring::SetText(const QString& text)
{
    text_ = text;
    update();
}

void CDigistring::SetColor(QColor off, QColor on)
{
    off_ = off;
    on_ = on;
    update();
}

void CDigistring::SetBackColor(QColor back)
{
    back_ = back;
    update();
}

QString CDigistring::Segments(QChar c)
{
    static const char* const kDigits[] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", kAll, "abcdfg"};
    if (c.isDigit()) return kDigits[c.digitValue()];
    if (c == '-') return "g";
    // Any other character lights nothing, so its seven strokes show in the off colour.
    return QString();
}

void CDigistring::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), back_);
    if (text_.isEmpty()) return;
    double units = 0;
    // "12:30" counts 4 * 1 + 0.4 = 4.4 units, so a widget 220 wide gives digits of 50 and a colon
    // of 20. The check for empty text above keeps the division from meeting zero.
    for (QChar c : text_) units += narrow(c) ? kNarrowShare : 1.0;
    const double digit_width = width() / units;
    const double gap = digit_width / 8;
    double x = 0;
    for (QChar c : text_) {
        const double w = narrow(c) ? digit_width * kNarrowShare : digit_width;
        const QRectF cell(x + gap, gap, w - 2 * gap, height() - 2 * gap);
        if (narrow(c)) {
            const double dot = std::max(1.0, cell.width() / 2);
            const double cx = cell.center().x() - dot / 2;
            p.fillRect(QRectF(cx, cell.bottom() - dot, dot, dot), on_);
            if (c == ':') p.fillRect(QRectF(cx, cell.top() + cell.height() / 3 - dot / 2, dot, dot), on_);
        } else if (c != ' ') {
            // A space does not get here: it keeps its cell but draws no strokes.
            const QString lit = Segments(c);
            for (const char* s = kAll; *s != '\0'; ++s) p.fillRect(segment(*s, cell), lit.contains(QChar(*s)) ? on_ : off_);
        }
        x += w;
    }
}
