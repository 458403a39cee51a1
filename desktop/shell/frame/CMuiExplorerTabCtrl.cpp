/*
 * Draws and runs a strip of tabs with a plus at its end. Changes to captions, font or style go
 * through recalc_layout, which measures the tabs from zero, shifts them by the scroll position
 * first_visible_ and builds the polygon regions. HitTest reads those regions, and paintEvent draws
 * from the same layout. A left press goes through HitTest to click_item, which selects, closes or
 * arms a drag, and the owner hears of it through notify. Selecting, moving or copying from code
 * sends no notification, so the caller has to bring its own state in line.
 */
#include "desktop/shell/frame/CMuiExplorerTabCtrl.h"

#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/Utilities.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolTip>

#include <regex>

namespace {

const QColor kStripColour(0xF1, 0xF1, 0xF1);
const QColor kCaptionColour(0x01, 0x01, 0x01);
const QColor kCloseColour(0x80, 0x80, 0x80);
const QColor kCloseHoverColour(0x0F, 0x00, 0x00);
const QColor kPlusColour(99, 96, 96);
const QColor kActiveLine(0x1F, 0x6F, 0xEB);
constexpr int kTabPadding = 30;      // a tab is its bold caption and this much
constexpr int kNewPageWidth = 20;
constexpr int kCloseBox = 8;
constexpr int kEditorLimit = 21;     // characters, one over the inserted caption's bytes
constexpr const char* kTipSection = "CToolTipCtrl";

// Rectangles are given as [left, top, right, bottom) like the strip's own arithmetic.
QRect ltrb(int l, int t, int r, int b)
{
    // QRect's corners are inclusive, so the last pixel is one less: ltrb(0, 1, 20, 29) is 20 wide
    // and 28 high. This is why right() + 1 stands for the outer edge elsewhere.
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

std::string notify_caption(const std::string& caption)
{
    return CutToPlatformBytes(caption, CMuiExplorerTabCtrl::kNotifyCaptionBytes);
}

}  // namespace

CMuiExplorerTabCtrl::CMuiExplorerTabCtrl(QWidget* parent) : QWidget(parent), drag_timer_(new QTimer(this))
{
    // Without tracking, moves arrive only while a button is down, and the cross would not light up
    // under the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    drag_timer_->setSingleShot(true);
    connect(drag_timer_, &QTimer::timeout, this, &CMuiExplorerTabCtrl::on_drag_tick);
    QFont f("Microsoft Sans Serif");
    f.setPixelSize(12);
    SetTabFont(f);
}

CMuiExplorerTabCtrl::~CMuiExplorerTabCtrl() = default;

void CMuiExplorerTabCtrl::SetTabFont(const QFont& font)
{
    font_ = font;
    // The layout measures with the bold font whatever the tab's state, so a tab keeps its width
    // when it is selected.
    bold_ = font;
    bold_.setWeight(QFont::Bold);
    recalc_layout();
    update();
}

int CMuiExplorerTabCtrl::ModifyStyle(uint32_t remove, uint32_t add)
{
    if ((remove & kMultiHighlight) != 0)
        for (auto& i : items_) i->highlighted = false;
    if ((add & kMultiHighlight) != 0 && selection_ >= 0) items_[static_cast<size_t>(selection_)]->highlighted = true;
    // The removed bits go first, so a bit given in both stays set: style 6, remove 2, add 3 gives
    // 7.
    style_ = (style_ & ~remove) | add;
    recalc_layout();
    update();
    return 1;
}

// An index equal to the count appends. The new tab is not selected, even in an empty strip. The
// result is its index, or an error code when the index is out of range or the caption has too many
// bytes.
int CMuiExplorerTabCtrl::InsertItem(int index, const std::string& caption, intptr_t data)
{
    if (index < 0 || index > GetItemCount()) return kBadIndex;
    if (PlatformByteCount(caption) > kMaxCaptionBytes) return kCaptionTooLong;
    auto item = std::make_unique<Item>();
    item->caption = caption;
    item->data = data;
    items_.insert(items_.begin() + index, std::move(item));
    // The selection stays on the same tab: with tab 2 selected, an insertion at 1 makes it 3.
    if (selection_ >= index) ++selection_;
    recalc_layout();
    update();
    return index;
}

// Deleting the selected tab hands the selection to the one that slides into its place, or to the
// left neighbour at the end: of tabs 0 to 2, deleting selected 1 or selected 2 both leave 1. No
// kSelChange is sent. The selection is worked out before the erase because it compares with the
// old count.
int CMuiExplorerTabCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount()) return kBadIndex;
    if (GetItemCount() == 1) {
        selection_ = -1;
    } else if (index == selection_) {
        if (index == GetItemCount() - 1) --selection_;
    } else if (index < selection_) {
        --selection_;
    }
    items_.erase(items_.begin() + index);
    if (selection_ >= 0) items_[static_cast<size_t>(selection_)]->selected = true;
    if (first_visible_ >= GetItemCount()) first_visible_ = std::max(0, GetItemCount() - 1);
    recalc_layout();
    update();
    return kOk;
}

void CMuiExplorerTabCtrl::DeleteAllItems()
{
    items_.clear();
    selection_ = -1;
    first_visible_ = 0;
    recalc_layout();
    update();
}

int CMuiExplorerTabCtrl::SetCurSel(int index)
{
    return select_item(index, false, false);
}

int CMuiExplorerTabCtrl::GetItemData(int index, intptr_t& data) const
{
    if (index < 0 || index >= GetItemCount()) return kBadIndex;
    data = items_[static_cast<size_t>(index)]->data;
    return kOk;
}

int CMuiExplorerTabCtrl::SetItemData(int index, intptr_t data)
{
    if (index < 0 || index >= GetItemCount()) return kBadIndex;
    items_[static_cast<size_t>(index)]->data = data;
    return kOk;
}

int CMuiExplorerTabCtrl::GetItemText(int index, std::string& caption) const
{
    if (index < 0 || index >= GetItemCount()) return kBadIndex;
    caption = items_[static_cast<size_t>(index)]->caption;
    return kOk;
}

// Captions set here are cut to what the notification record holds, on a character boundary.
int CMuiExplorerTabCtrl::SetItemText(int index, const std::string& caption)
{
    if (index < 0 || index >= GetItemCount()) return kBadIndex;
    items_[static_cast<size_t>(index)]->caption = notify_caption(caption);
    recalc_layout();
    update();
    return kOk;
}

// Gives the caption's rectangle, not the whole tab; it is empty for a tab scrolled off or folded
// at the left.
int CMuiExplorerTabCtrl::GetItemRect(int index, QRect& rect) const
{
    if (index < 0 || index >= GetItemCount()) return kBadIndex;
    rect = items_[static_cast<size_t>(index)]->text;
    return kOk;
}

int CMuiExplorerTabCtrl::SetItemTooltip(int index, const std::string& text)
{
    if ((style_ & kToolTips) == 0) return kNoToolTips;
    if (index < -5 || index >= GetItemCount() || index < 0) return kBadIndex;
    items_[static_cast<size_t>(index)]->tooltip = text;
    return kOk;
}

std::string CMuiExplorerTabCtrl::ItemTooltip(int index) const
{
    if (index == kNewPageItem) return GetDesktopString(kTipSection, "ADDNEWPAGE");
    if (index < 0 || index >= GetItemCount()) return {};
    return items_[static_cast<size_t>(index)]->tooltip;
}

int CMuiExplorerTabCtrl::GetItemHighlight(int index) const
{
    if (index < 0 || index >= GetItemCount()) return kBadIndex;
    return items_[static_cast<size_t>(index)]->highlighted ? 1 : 0;
}

int CMuiExplorerTabCtrl::SetItemHighlight(int index, bool on)
{
    if ((style_ & kMultiHighlight) == 0) return kNoMultiHighlight;
    if (index < 0 || index >= GetItemCount()) return kBadIndex;
    // With nothing selected, switching a highlight on selects the tab instead, and switching one
    // off does nothing.
    if (selection_ < 0) {
        if (on) select_item(index, false, false);
        return kOk;
    }
    if (index != selection_) items_[static_cast<size_t>(index)]->highlighted = on;
    return kOk;
}

int CMuiExplorerTabCtrl::ItemShape(int index) const
{
    if (index < 0 || index >= GetItemCount()) return 0;
    return items_[static_cast<size_t>(index)]->shape;
}

QRect CMuiExplorerTabCtrl::ItemTabRect(int index) const
{
    if (index < 0 || index >= GetItemCount()) return {};
    return items_[static_cast<size_t>(index)]->tab;
}

QRect CMuiExplorerTabCtrl::NewPageRect() const
{
    return new_page_.tab;
}

QRect CMuiExplorerTabCtrl::CloseBoxRect(int index) const
{
    if (index < 0 || index >= GetItemCount()) return {};
    return items_[static_cast<size_t>(index)]->close_box;
}

// Measures the tabs as if nothing were scrolled and returns their total width without the plus.
// Captions 40 and 60 wide give tabs [0, 70) and [70, 160), a plus [160, 180) and the result 160;
// with kFixedWidth both tabs are 90 wide. position_items has to follow, since shapes and regions
// are still those of the last layout.
int CMuiExplorerTabCtrl::calc_item_rects()
{
    const int h = client_h();
    const bool top = (style_ & kTop) != 0;
    const int t = top ? 0 : 1, b = top ? h - 2 : h - 1;
    const QFontMetrics m(bold_);
    int widest = 0;
    std::vector<int> widths;
    for (const auto& i : items_) {
        widths.push_back(m.horizontalAdvance(QString::fromStdString(i->caption)));
        widest = std::max(widest, widths.back());
    }
    int x = 0;
    for (size_t k = 0; k < items_.size(); ++k) {
        const int w = (style_ & kFixedWidth) != 0 ? widest : widths[k];
        items_[k]->tab = ltrb(x, t, x + w + kTabPadding, b);
        items_[k]->text = ltrb(x + 5, t, x + w + 26, b);
        x += w + kTabPadding;
    }
    new_page_.tab = ltrb(x, 1, x + kNewPageWidth, h - 1);
    new_page_.text = ltrb(x + 5, 1, x + kNewPageWidth, h - 1);
    return x;
}

// Shifts the measured rectangles into place. Shape 0 is scrolled off, 1 and 2 are the folded tab
// just before first_visible_, selected or not, 3 is a whole tab that is selected or last, 4 any
// other. The shift is relative, so each call needs fresh rectangles from calc_item_rects; a second
// call on the same ones would move them twice.
void CMuiExplorerTabCtrl::position_items(int reserve)
{
    const int h = client_h();
    const bool right = (style_ & kCellsRight) != 0;
    const int x0 = right ? 0 : reserve;
    int s = x0;
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        Item& item = *items_[static_cast<size_t>(i)];
        if (i < first_visible_ - 1) {
            item.shape = 0;
            // Each hidden tab pulls the rest left by its width, and the folded one leaves h of its
            // own. With h 30, reserve 3, widths 70, 90, 80 and first_visible_ 2, s goes 3, -67,
            // -127, and the tab measured at 160 lands at 33.
            s -= item.tab.width();
            item.text = QRect();
        } else if (i == first_visible_ - 1) {
            item.shape = i == selection_ ? 1 : 2;
            s += h - item.tab.width();
            const int cells = ((style_ & kFourCells) != 0 ? 4 : 2) + ((style_ & kExtraCell) != 0 ? 1 : 0);
            const int c = right ? 0 : (h - 3) * cells + 3;
            item.tab = ltrb(c, 1, c, h - 1);
            item.text = QRect();
        } else {
            item.shape = (i == selection_ || i == count - 1) ? 3 : 4;
            item.tab.translate(s, 0);
            item.text.translate(s, 0);
            const int R = item.tab.right() + 1, T = item.tab.top(), box_top = T + 2 + item.tab.height() / 4;
            item.close_box = ltrb(R - 9, box_top, R - 1, box_top + 9);
        }
        // The region has to be built after the move, because HitTest finds the tab by it.
        item.region = polygon(item);
    }
    new_page_.tab.translate(s, 0);
    new_page_.text.translate(s, 0);
    new_page_.shape = 4;
    new_page_.region = polygon(new_page_);
}

// Editor mode only keeps the editor in place, EnsureVisible scrolls towards showing tab index, and
// the plain mode keeps first_visible_ unless there is room to spare at the right.
void CMuiExplorerTabCtrl::recalc_layout(Layout mode, int index)
{
    const int w = client_w(), h = client_h();
    const int reserve_fit = (style_ & kExtraCell) != 0 ? h : 0;
    const int total = calc_item_rects();
    if ((style_ & kFitNoScroll) != 0 && (GetItemCount() < 2 || total <= w - reserve_fit)) {
        first_visible_ = 0;
        position_items(reserve_fit);
        if (mode == Layout::Editor) place_editor();
        return;
    }
    if (items_.empty()) return;
    const int r = (style_ & kExtraCell) != 0 ? h : 3;
    const int limit = (style_ & kCellsRight) != 0 ? w - r : w;
    const int left_limit = (style_ & kCellsRight) != 0 ? 0 : r;
    const auto reposition = [&] {
        calc_item_rects();
        position_items(r);
    };
    position_items(r);
    if (mode == Layout::Editor) {
        place_editor();
        return;
    }
    if (mode == Layout::EnsureVisible) {
        if (index < 0 || index >= GetItemCount()) return;
        const Item& target = *items_[static_cast<size_t>(index)];
        // The folded tab is the one just before first_visible_, so one step back opens it.
        if (target.shape == 1 || target.shape == 2) {
            --first_visible_;
            reposition();
            return;
        }
        while (index > first_visible_) {
            const Item& t = *items_[static_cast<size_t>(index)];
            // Only shape 3, the selected or last tab, is scrolled for, and never past the tab
            // itself. With tabs 100 wide, h 30, r 3 and w 250, tab 2 covers [203, 303), after one
            // step [133, 233), and the loop ends.
            if (!(t.shape == 3 && t.tab.right() + 1 > limit && t.tab.left() > left_limit)) break;
            ++first_visible_;
            reposition();
        }
        return;
    }
    if (first_visible_ < 0) return;
    const auto last_right = [&] { return items_.back()->tab.right() + 1; };
    int decreased = 0;
    // Fills free room at the right by scrolling back one tab at a time. Four tabs 100 wide with h
    // 30, r 3, w 350 and first_visible_ 3: the last one ends at 133, 233, 333, then at 403, which
    // is one step too many, so the step forward below settles on 1. Passing the first tab means
    // that everything fits from 0.
    while (last_right() < limit && first_visible_ >= 0) {
        --first_visible_;
        ++decreased;
        if (first_visible_ >= 0) reposition();
    }
    if (first_visible_ < 0) {
        first_visible_ = 0;
        reposition();
    } else if (decreased > 0 && last_right() >= limit) {
        ++first_visible_;
        reposition();
    }
}

// Gives the outline in six points, some repeated where the shape has fewer corners. Shapes 1 and 2
// take their breadth from the height, as their rectangle has none. Shape 0 gives an empty polygon,
// so a hidden tab cannot be hit.
QPolygon CMuiExplorerTabCtrl::polygon(const Item& item) const
{
    if (item.shape == 0) return {};
    const int L = item.tab.left(), T = item.tab.top(), R = item.tab.right() + 1, B = item.tab.bottom() + 1;
    const int h = B - T;
    if ((style_ & kTop) != 0) {
        switch (item.shape) {
        case 1: return QPolygon({{L, B}, {L, B}, {L, T}, {R + h, T}, {R + h, B}, {L + h, B}});
        case 2: return QPolygon({{L, B}, {L, B}, {L, T}, {R + h + 2, T}, {R + h + 2, B}, {L + h + 2, B}});
        default: return QPolygon({{L, B + 1}, {L, B + 1}, {L, T}, {R, T}, {R, B + 1}, {R, B + 1}});
        }
    }
    switch (item.shape) {
    case 1: return QPolygon({{L, T}, {L, B}, {L + h / 2, T}, {L + h / 2, T}, {L + h / 2, T}, {L + h / 2, T}});
    case 2: return QPolygon({{L, T}, {L + h / 4, h / 2}, {L, B}, {L, B}, {L, B}, {L, B}});
    case 3: return QPolygon({{L, T}, {L, B}, {L, B}, {R + h, B}, {R + h, B}, {R + h, T}});
    default: return QPolygon({{L, T}, {L, h / 2}, {L, B}, {R, B}, {R, h / 2}, {R, T}});
    }
}

// Also sets close_hover, which is why the loop runs on after a hit: later tabs have to lose the
// mark. Where regions overlap the lowest index wins, and the plus counts only when no tab was hit.
int CMuiExplorerTabCtrl::HitTest(QPoint point)
{
    int hit = kNowhere;
    for (int i = 0; i < GetItemCount(); ++i) {
        Item& item = *items_[static_cast<size_t>(i)];
        const bool inside = hit == kNowhere && item.shape != 0 && item.region.containsPoint(point, Qt::WindingFill);
        item.close_hover = inside && item.close_box.adjusted(-1, -1, 1, 1).contains(point);
        if (inside) hit = i;
    }
    if (hit == kNowhere && new_page_.region.containsPoint(point, Qt::WindingFill)) hit = kNewPageItem;
    if (hit != kNowhere) update();
    return hit;
}

// Sends no notification itself; click_item does that. Called from code, the tab becomes the first
// whole one and recalc_layout then scrolls back over any spare room. After a mouse click
// first_visible_ is kept as the starting point and changes only if the tab is folded or runs past
// the edge.
int CMuiExplorerTabCtrl::select_item(int index, bool from_mouse, bool ctrl)
{
    if (index < 0 || index >= GetItemCount()) return kBadIndex;
    if (selection_ >= 0) items_[static_cast<size_t>(selection_)]->selected = false;
    selection_ = index;
    items_[static_cast<size_t>(index)]->selected = true;
    if (from_mouse) {
        recalc_layout(Layout::EnsureVisible, index);
    } else {
        first_visible_ = index;
        recalc_layout();
    }
    update();
    update_highlight(index, from_mouse, ctrl);
    return kOk;
}

// The index has to be valid; nothing here checks it. With Ctrl, one tab other than the selected is
// toggled and the rest keep their state. Without Ctrl, a plain tab becomes the only highlighted
// one, while an already highlighted one leaves the group as it is. highlight_changed marks what
// click_item has to report and stays false for calls from code.
int CMuiExplorerTabCtrl::update_highlight(int index, bool from_mouse, bool ctrl)
{
    if ((style_ & kMultiHighlight) == 0) return kNoMultiHighlight;
    for (auto& i : items_) i->highlight_changed = false;
    Item& item = *items_[static_cast<size_t>(index)];
    if (ctrl) {
        if (index != selection_) {
            item.highlighted = !item.highlighted;
            item.highlight_changed = from_mouse;
        }
    } else if (!item.highlighted) {
        item.highlighted = true;
        item.highlight_changed = from_mouse;
        for (int k = 0; k < GetItemCount(); ++k) {
            Item& other = *items_[static_cast<size_t>(k)];
            if (k == index || k == selection_ || !other.highlighted) continue;
            other.highlighted = false;
            other.highlight_changed = from_mouse;
        }
    }
    if (from_mouse) recalc_layout(Layout::EnsureVisible, index);
    update();
    return kOk;
}

int CMuiExplorerTabCtrl::click_item(int hit, Qt::KeyboardModifiers keys, QPoint point)
{
    if (hit == kNewPageItem) return hit;
    if (hit == kNowhere) {
        drag_source_ = kNowhere;
        return hit;
    }
    const Item& item = *items_[static_cast<size_t>(hit)];
    if (item.close_box.adjusted(-1, -1, 1, 1).contains(point)) {
        // The slot may delete the tab, as CMainFrame does, so item must not be touched after this.
        send_notify(kCloseItem, hit, point);
        return hit;
    }
    const bool ctrl = (keys & Qt::ControlModifier) != 0;
    const bool move = (style_ & kDragMove) != 0 && !ctrl && move_cursor_;
    const bool copy = (style_ & kDragCopy) != 0 && ctrl && copy_cursor_;
    drag_source_ = move || copy ? hit : kNowhere;
    drop_target_ = kNowhere;
    // The drag is only armed here. drop_target_ stays kNowhere until the timer fires, so a release
    // before that is a plain click.
    if (move || copy) drag_timer_->start(drag_first_ms_);
    if ((style_ & kMultiHighlight) != 0 && ctrl) {
        update_highlight(hit, true, ctrl);
    } else {
        // Taken before select_item changes selection_, so that a click on the selected tab sends
        // no kSelChange.
        const bool was_selected = hit == selection_;
        select_item(hit, true, ctrl);
        if (!was_selected) send_notify(kSelChange, selection_, point);
    }
    for (int i = 0; i < GetItemCount(); ++i)
        if (items_[static_cast<size_t>(i)]->highlight_changed) send_notify(kHighlightChange, i, point);
    return hit;
}

// Fills the record from the tab, or leaves the caption empty and data 0 when the index is no tab,
// as on the plus or the free area. keep goes to the slot by reference and comes back as the
// result, which end_editing uses.
bool CMuiExplorerTabCtrl::send_notify(int code, int index, QPoint point)
{
    MuiTabNotify n{code, index, {}, 0, {}, point, false, false};
    if (index >= 0 && index < GetItemCount()) {
        const Item& item = *items_[static_cast<size_t>(index)];
        n.caption = notify_caption(item.caption);
        n.data = item.data;
        n.caption_rect = item.text;
        n.selected = item.selected;
        n.highlighted = item.highlighted;
    }
    bool keep = false;
    emit notify(n, keep);
    return keep;
}

void CMuiExplorerTabCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (editor_ && event->button() == Qt::LeftButton) {
        // A press on the edited tab goes on editing; anywhere else ends it when the parent agrees.
        if (HitTest(at) == selection_ || !end_editing()) return;
    }
    const int hit = HitTest(at);
    if (event->button() == Qt::RightButton) {
        send_notify(kRClick, hit, at);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // kClick comes first, also for the plus and the free area. hit is used right after without
    // another check, so a slot must not delete tabs on kClick.
    send_notify(kClick, hit, at);
    click_item(hit, event->modifiers(), at);
}

void CMuiExplorerTabCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    if (drag_source_ >= 0 && drop_target_ >= 0) {
        // Ctrl is read again at the release and has to agree with the cursor last shown; if it
        // does not, nothing is moved or copied.
        const bool ctrl = (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
        if (drag_cursor_ == DragCursor::Copy && ctrl) copy_item(drag_source_, drop_target_, true);
        else if (drag_cursor_ == DragCursor::Move && !ctrl) move_item(drag_source_, drop_target_, true);
    }
    drag_source_ = drop_target_ = kNowhere;
    drag_cursor_ = DragCursor::None;
    unsetCursor();
}

void CMuiExplorerTabCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    HitTest(at);
    if (drag_source_ >= 0 && drop_target_ >= 0) drag_to(at.x());
}

void CMuiExplorerTabCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        send_notify(kRDblClick, HitTest(at), at);
        return;
    }
    if (event->button() != Qt::LeftButton || editor_) return;
    // Qt sends the second press as a double click in place of a press, so the click's work is done
    // here. A slot may have closed the tab meanwhile, which is why the point is tested again
    // before editing and once more for kDblClick.
    const int hit = click_item(HitTest(at), event->modifiers(), at);
    if (hit >= 0) {
        drag_source_ = kNowhere;
        if (HitTest(at) == hit) EditLabel(hit);
    }
    send_notify(kDblClick, HitTest(at), at);
}

bool CMuiExplorerTabCtrl::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip && (style_ & kToolTips) != 0) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int hit = HitTest(help->pos());
        const int tip_right = client_w() - ((style_ & kCellsRight) != 0 ? 3 : 0);
        // A tab whose caption starts beyond the visible edge gets no tip.
        const std::string tip = hit >= 0 && items_[static_cast<size_t>(hit)]->text.left() >= tip_right ? std::string()
                                                                                                      : ItemTooltip(hit);
        if (tip.empty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this);
        return true;
    }
    return QWidget::event(e);
}

void CMuiExplorerTabCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() > 0 && height() > 0) recalc_layout();
}

// The selected tab comes after the others and the plus, so it lies on top where they meet. The
// base line is then drawn in two parts that stop at its edges; with no selected tab in view it
// runs through.
void CMuiExplorerTabCtrl::paintEvent(QPaintEvent*)
{
    // One off-screen picture per paint, copied in one go: the strip never flickers.
    QPixmap buffer(size());
    QPainter p(&buffer);
    const int w = client_w(), h = client_h();
    p.fillRect(rect(), kStripColour);
    for (auto& item : items_)
        if (item->shape != 0 && !item->selected) draw_item(p, *item, item->highlighted ? bold_ : font_);
    draw_new_page_item(p);
    Item* selected = selection_ >= 0 ? items_[static_cast<size_t>(selection_)].get() : nullptr;
    if (selected && selected->shape != 0) draw_item(p, *selected, bold_);
    const int cell = (style_ & kExtraCell) != 0 ? h : 0;
    if (cell > 0) {
        const int x = (style_ & kCellsRight) != 0 ? w - h : 0;
        p.setPen(kStripColour);
        p.setBrush(Qt::white);
        p.drawRect((style_ & kTop) != 0 ? QRect(x, 0, h, h - 1) : QRect(x, 1, h, h - 1));
    }
    const int y = (style_ & kTop) != 0 ? h - 2 : 1;
    const int from = (style_ & kCellsRight) != 0 ? 0 : cell;
    const int to = (style_ & kCellsRight) != 0 ? w - cell : w;
    p.setPen(kStripColour);
    if (selected && selected->shape != 0) {
        p.drawLine(from, y, selected->tab.left(), y);
        p.drawLine(selected->tab.right() + 1, y, to, y);
    } else {
        p.drawLine(from, y, to, y);
    }
    // The painter has to let go of the pixmap before it is drawn from.
    p.end();
    QPainter(this).drawPixmap(0, 0, buffer);
}

void CMuiExplorerTabCtrl::draw_item(QPainter& p, Item& item, const QFont& font)
{
    const bool white = item.selected || item.highlighted;
    const QColor fill = white ? QColor(Qt::white) : kStripColour;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(item.region, Qt::WindingFill);
    const int L = item.tab.left(), T = item.tab.top(), R = item.tab.right() + 1, B = item.tab.bottom() + 1;
    const int h = B - T;
    p.setPen(QColor(0xD0, 0xD7, 0xDE));
    p.setBrush(Qt::NoBrush);
    if (item.shape == 1 || item.shape == 2) p.drawPolyline(QPolygon({{L, B}, {L, T}, {R + h + 2, T}, {R + h + 2, B}}));
    else if ((style_ & kTop) != 0) p.drawPolyline(QPolygon({{L, B}, {L, T}, {R, T}, {R, B}}));
    else p.drawPolyline(QPolygon({{L, T}, {L, B}, {R, B}, {R, T}}));
    if (item.selected) {
        p.setPen(Qt::white);
        p.drawLine(L, B + 1, R, B + 1);
        p.fillRect(QRect(L + 1, T, R - L - 1, 2), kActiveLine);
    }
    if (item.shape == 1 || item.shape == 2) return;
    p.setFont(font);
    p.setPen(kCaptionColour);
    p.drawText(QRect(QPoint(L + 2, T + 4), QPoint(R - 3, B - 3)), Qt::AlignCenter | Qt::TextSingleLine,
               QString::fromStdString(item.caption));
    // The cross: grey, darker with a frame while the pointer is on it.
    const QRect box = item.close_box;
    if (item.close_hover) {
        p.setPen(kCloseColour);
        p.drawRect(box.adjusted(-1, -1, 0, 0));
    }
    p.setPen(QPen(item.close_hover ? kCloseHoverColour : kCloseColour, 1.2));
    p.setRenderHint(QPainter::Antialiasing);
    p.drawLine(box.topLeft() + QPoint(1, 1), box.bottomRight() - QPoint(1, 1));
    p.drawLine(QPoint(box.right() - 1, box.top() + 1), QPoint(box.left() + 1, box.bottom() - 1));
    // The painter is shared by all tabs, so smoothing is switched off again for their straight
    // lines.
    p.setRenderHint(QPainter::Antialiasing, false);
}

void CMuiExplorerTabCtrl::draw_new_page_item(QPainter& p)
{
    const QRect& t = new_page_.tab;
    const int L = t.left() + 5, T = t.top() + 2;
    // The plus: two 2-pixel bars in a 12-pixel square.
    p.fillRect(QRect(L, T + 5, 12, 2), kPlusColour);
    p.fillRect(QRect(L + 5, T, 2, 12), kPlusColour);
    p.setPen(QColor(0xD0, 0xD7, 0xDE));
    const int R = t.right() + 1, B = t.bottom() + 1;
    if ((style_ & kTop) != 0) p.drawPolyline(QPolygon({{t.left(), B}, {t.left(), t.top()}, {R, t.top()}, {R, B}}));
}

// Dragging, copying, caption editing.

void CMuiExplorerTabCtrl::SetDragCursors(const QCursor* move, const QCursor* copy)
{
    // Stores copies, so the caller keeps its own cursors. A null one switches that kind of drag
    // off, whatever the style says.
    move_cursor_ = move ? std::make_unique<QCursor>(*move) : nullptr;
    copy_cursor_ = copy ? std::make_unique<QCursor>(*copy) : nullptr;
}

void CMuiExplorerTabCtrl::on_drag_tick()
{
    if (drag_source_ < 0) return;
    // The first tick opens the drag with the source as target; from here on mouseMoveEvent calls
    // drag_to.
    if (drop_target_ == kNowhere) drop_target_ = drag_source_;
    drag_timer_->start(drag_tick_ms_);
    const bool ctrl = (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
    // Ctrl is looked at on each tick, so pressing it during the drag turns a move into a copy if
    // style and cursor allow. If neither kind is allowed the drag ends, and the timer, already
    // started again, stops at the test on drag_source_.
    if ((style_ & kDragCopy) != 0 && ctrl && copy_cursor_) {
        drag_cursor_ = DragCursor::Copy;
        setCursor(*copy_cursor_);
    } else if ((style_ & kDragMove) != 0 && !ctrl && move_cursor_) {
        drag_cursor_ = DragCursor::Move;
        setCursor(*move_cursor_);
    } else {
        drag_source_ = kNowhere;
        drag_cursor_ = DragCursor::None;
        unsetCursor();
    }
    update();
}

// Moves the target by one place at most per mouse move. With a height of 32, q is 8: over a
// caption [75, 156) the target steps right from x 164 on and left below 67, and stays in between.
// The target is an insertion place as move_item takes it, so it may equal the count; hence the
// min.
void CMuiExplorerTabCtrl::drag_to(int x)
{
    const int count = GetItemCount();
    int t = std::min(drop_target_, count - 1);
    const int q = client_h() / 4;
    const Item& item = *items_[static_cast<size_t>(t)];
    if (x >= client_w()) {
        drop_target_ = t + 1;
        recalc_layout();
    } else if (x >= item.text.right() + 1 + q) {
        drop_target_ = t + 1;
        recalc_layout(Layout::EnsureVisible, t + 1 == count ? count - 1 : t + 1);
    } else if (x < item.text.left() - q) {
        drop_target_ = t == 0 ? t : t - 1;
        recalc_layout(Layout::EnsureVisible, drop_target_);
    } else {
        drop_target_ = t;
        return;
    }
    update();
}

int CMuiExplorerTabCtrl::MoveItem(int from, int to)
{
    return move_item(from, to, false);
}

// The target place is counted before the tab is taken out, and the count itself means the end.
// With A B C D, moving 0 to 3 gives B C A D and the result 2. The places on either side of the tab
// change nothing and return from. The moved tab is selected, but no kSelChange is sent.
int CMuiExplorerTabCtrl::move_item(int from, int to, bool notify)
{
    const int count = GetItemCount();
    if (from < 0 || from >= count || to < 0 || to > count) return kBadIndex;
    if (to == from || to == from + 1) return from;
    auto item = std::move(items_[static_cast<size_t>(from)]);
    items_.erase(items_.begin() + from);
    const int p = from < to ? to - 1 : to;
    items_.insert(items_.begin() + p, std::move(item));
    for (auto& i : items_) i->selected = false;
    selection_ = p;
    items_[static_cast<size_t>(p)]->selected = true;
    recalc_layout(Layout::EnsureVisible, p);
    update();
    if (notify) send_notify(kItemMoved, p, QPoint());
    return p;
}

int CMuiExplorerTabCtrl::CopyItem(int from, int to)
{
    return copy_item(from, to, false);
}

// Names the copy with the lowest free number from 2: "News" gives "News (2)". A caption that
// already ends in a bracketed number from 2 to 99 loses only that part first, so copying "News
// (2)" finds "News (2)" taken and gives "News (3)".
int CMuiExplorerTabCtrl::copy_item(int from, int to, bool notify)
{
    const int count = GetItemCount();
    if (from < 0 || from >= count || to < 0 || to > count) return kBadIndex;
    const std::string& c = items_[static_cast<size_t>(from)]->caption;
    static const std::regex one_digit(R"(^(.*)\([2-9]\)$)"), two_digits(R"(^(.*)\([1-9][0-9]\)$)");
    std::smatch m;
    std::string base = c;
    const char* form = " (";
    if (c.size() >= 4 && (std::regex_match(c, m, one_digit) || std::regex_match(c, m, two_digits))) {
        base = m[1];
        form = "(";
    }
    std::string caption;
    for (int k = 2;; ++k) {
        caption = base + form + std::to_string(k) + ")";
        bool taken = false;
        for (const auto& i : items_) taken = taken || i->caption == caption;
        if (!taken) break;
    }
    // The data is read before the insertion can shift the source, and both tabs then carry the
    // same value. A name over the byte limit is refused by InsertItem and its code returned.
    const int i = InsertItem(to, caption, items_[static_cast<size_t>(from)]->data);
    if (i < 0) return i;
    select_item(i, false, false);
    if (notify) send_notify(kItemCopied, i, QPoint());
    return i;
}

int CMuiExplorerTabCtrl::EditLabel(int index)
{
    if (index < 0 || index >= GetItemCount()) return kBadIndex;
    if ((style_ & kEditLabels) == 0) return kNoEditLabels;
    // The editor writes to the caption at selection_, so no other tab can be edited.
    if (index != selection_) return kNotSelected;
    if (editor_) return kEditorOpen;
    if ((style_ & kVertical) != 0) return -10;
    // Kept for Escape, since the tab's caption follows the typing from here on.
    kept_caption_ = items_[static_cast<size_t>(index)]->caption;
    editor_ = new QLineEdit(this);
    editor_->setObjectName("1");
    editor_->setFont(bold_);
    // QLineEdit cuts text at this limit, so a longer caption opens cut, and Escape is what brings
    // it back whole.
    editor_->setMaxLength(kEditorLimit);
    editor_->setFrame(false);
    editor_->setText(QString::fromStdString(kept_caption_));
    editor_->installEventFilter(this);
    // textEdited reports typing but not setText, so filling the editor does not run the layout.
    // Each edit measures the tab anew, and the Editor mode moves the editor along.
    connect(editor_, &QLineEdit::textEdited, this, [this](const QString& t) {
        items_[static_cast<size_t>(selection_)]->caption = t.toStdString();
        recalc_layout(Layout::Editor, selection_);
        update();
    });
    place_editor();
    editor_->show();
    editor_->setFocus();
    editor_->selectAll();
    return kOk;
}

// Lays the editor over the caption, centred in height: a text 28 high and a font 14 high leave 7
// above and below. If it would pass the right edge, the strip scrolls on tab by tab until it fits
// or the selected tab is the first whole one, where the editor is cut at the edge instead.
// first_visible_ rises with each further round, so the loop ends.
void CMuiExplorerTabCtrl::place_editor()
{
    if (!editor_ || selection_ < 0) return;
    const int limit = client_w() - ((style_ & kCellsRight) != 0 ? 3 : 0);
    for (;;) {
        const Item& item = *items_[static_cast<size_t>(selection_)];
        const int f = QFontMetrics(bold_).height();
        QRect r = item.text;
        if (r.height() > f) r.adjust(0, (r.height() - f) / 2, 0, -(r.height() - f) / 2);
        r.setLeft(r.left() + 2);
        if (r.right() < limit) {
            editor_->setGeometry(r);
            return;
        }
        if (selection_ > first_visible_) {
            ++first_visible_;
            calc_item_rects();
            position_items(3);
            continue;
        }
        r.setRight(limit - 1);
        editor_->setGeometry(r);
        return;
    }
}

bool CMuiExplorerTabCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            // The caption goes back before close_editor, which clears kept_caption_. The owner is
            // not notified.
            items_[static_cast<size_t>(selection_)]->caption = kept_caption_;
            close_editor(false);
            recalc_layout();
            update();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (end_editing()) {
                recalc_layout();
                update();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool CMuiExplorerTabCtrl::end_editing()
{
    // The record already holds the typed text, cut to the notification size, because each edit was
    // written to the tab. A slot that sets keep holds the editor open.
    if (send_notify(kEndLabelEdit, selection_, QPoint())) return false;
    close_editor(true);
    return true;
}

// Needs an open editor and a selected tab; neither is checked here.
void CMuiExplorerTabCtrl::close_editor(bool keep_text)
{
    if (keep_text) items_[static_cast<size_t>(selection_)]->caption = editor_->text().toStdString();
    editor_->removeEventFilter(this);
    // The deletion waits because this can run inside the editor's own key event. editor_ is
    // cleared at once, so the rest of the strip already treats the edit as over.
    editor_->deleteLater();
    editor_ = nullptr;
    kept_caption_.clear();
}
