/*
 * Lays out groups and their free agents as a scrollable list of small widgets and turns a press on
 * one into a dial target. OnCopyData rebuilds the list through add_item, which places an item
 * relative to the one before it, so the order of creation matters. Scrolling and the opening or
 * closing of a group both shift the stored places through move_items, which also decides what is
 * visible. A press ends in choose, which emits the record and hides the window. The items, the
 * scroll position and its maximum are shared by these steps.
 */
#include "desktop/browsers_dialogs/dialogs/COutDialAgentDlg.h"

#include "desktop/browsers_dialogs/dialogs/ChooserItem.h"
#include "desktop/browsers_dialogs/dialogs/FreeAgentList.h"
#include "desktop/controls/CSkinScrollBar.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/controls/DesktopTexts.h"

#include <QLabel>
#include <QTextDocument>

#include <algorithm>
#include <cstring>

using namespace call_dialogs;

namespace {

constexpr const char* kSection = "COutDialAgentDlg";
constexpr int kTemplateWidth = 252, kTemplateHeight = 333;
constexpr int kTitleHeight = 36, kCloseSize = 24, kBarWidth = 16, kEdge = 8;
constexpr int kScrollSkin = 961;
constexpr int kMaxTipChars = 79;

// These give the edge just past the rectangle, where QRect's own bottom() and right() give the
// last pixel inside. For y 36 and height 25 this returns 61, not 60.
int bottom(const QRect& r) { return r.y() + r.height(); }
int right(const QRect& r) { return r.x() + r.width(); }

}  // namespace

// Packs a target into the fixed-size record. If a two-byte character fills bytes 254 and 255 of a
// 256-byte text, the length starts at 255, steps back once to 254 and drops the whole character.
COPYDATA_AGENT_CHOSEN COPYDATA_AGENT_CHOSEN::Make(int32_t kind, const std::string& dial)
{
    COPYDATA_AGENT_CHOSEN record;
    record.kind = kind;
    // The record holds UTF-8: a longer text is cut before the character that would pass the end.
    size_t length = std::min(dial.size(), kMaxDial);
    while (length < dial.size() && length > 0 && (static_cast<unsigned char>(dial[length]) & 0xC0) == 0x80) --length;
    // The array starts zero-filled and at most 255 of its 256 bytes are written, so the text
    // always ends in a zero, which DialText relies on.
    std::memcpy(record.dial.data(), dial.data(), length);
    return record;
}

COutDialAgentDlg::COutDialAgentDlg(message_box box, QWidget* parent) : CBkDialog(parent), box_(std::move(box))
{
    SkinDialog(this, kTemplate);
    const int w = DluX(kTemplateWidth), h = DluY(kTemplateHeight);
    setFixedSize(w, h);
    StaticText(this, "694", Text(kSection, "STATIC_FREEAGENT_TITLE"), QRect(kEdge, 8, w - 2 * kEdge - kCloseSize, 20), 13);
    close_ = ImageButton(this, 784, PackageImage(kSection, "缩小1.bmp"), PackageImage(kSection, "缩小2.bmp"),
                         PackageImage(kSection, "缩小3.bmp"), Text(kSection, "BTN_CLOSE"),
                         QRect(w - kEdge - kCloseSize, 6, kCloseSize, kCloseSize));
    connect(close_, &QPushButton::clicked, this, &QWidget::hide);
    // The list area leaves room for the title above and the scroll bar on the right; layout and
    // visibility are both measured against it.
    area_ = QRect(kEdge, kTitleHeight, w - 2 * kEdge - kBarWidth, h - kTitleHeight - kEdge);
    auto* frame = new QWidget(this);  // the list area's invisible frame
    frame->setObjectName("783");
    frame->setGeometry(area_);
    frame->hide();
    scroll_ = new CSkinScrollBar(Qt::Vertical, this);
    scroll_->setObjectName("782");
    scroll_->setGeometry(right(area_), area_.y(), kBarWidth, area_.height());
    scroll_->SetBitmap(ProgramImage(kScrollSkin));
    scroll_->SetScrollInfo({0, kScrollExtra, kScrollExtra, 0, -1});
    // The bar only reports what the agent did; the position is ours.
    connect(scroll_, &CSkinScrollBar::scrolled, this, [this](int code, int position) {
        if (code == CSkinScrollBar::kLineUp) LineUp();
        if (code == CSkinScrollBar::kLineDown) LineDown();
        if (code == CSkinScrollBar::kThumbPosition) ThumbReleased(position);
    });
}

int COutDialAgentDlg::OnCopyData(const COPYDATA_FREE_AGENTS& record)
{
    // The old items go first, so an empty list leaves the window without items.
    clear_items();
    department_ = record.department;
    if (record.list.empty()) return 1;
    bool any_agent = false;
    for (const FreeAgentGroup& group : ParseFreeAgentList(record.list)) {
        group_names_.push_back(group.name);
        add_item(GroupHeaderText(group.name), ChooserItem::kHeader);
        for (const std::string& agent : group.agents) {
            // The agent remembers its group in the header's form, and OnAgentClicked compares that
            // with the department of the logged-in agent.
            add_item(agent, ChooserItem::kAgent)->department = GroupHeaderText(group.name);
            any_agent = true;
        }
    }
    // When the groups have no free agent among them, the agent is told so and the toggling below
    // is skipped.
    if (!any_agent) {
        box_(BoxText("STRING_TIPS"), BoxText("STRING_NO_FREE_AGENT"), 0);
        return 0;
    }
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if ((*it)->ItemKind() == ChooserItem::kHeader) ToggleGroup(*it);
    }
    return 0;
}

void COutDialAgentDlg::clear_items()
{
    // The items are children of the dialog, but they must go now and not with it; the vector is
    // emptied at once so no deleted pointer stays behind.
    for (ChooserItem* item : items_) delete item;
    items_.clear();
    group_names_.clear();
    position_ = maximum_ = 0;
}

ChooserItem* COutDialAgentDlg::add_item(const std::string& text, int kind)
{
    QRect where;
    if (kind == ChooserItem::kHeader) {
        // A header starts a row of its own under the last item. With the area at y 36 the first
        // one is at 41 and ends at 66.
        const int top = items_.empty() ? area_.y() + kMargin : bottom(items_.back()->place) + kGap;
        where = QRect(area_.x() + kMargin, top, area_.width() - 2 * kMargin, kItemHeight);
    } else {
        const QRect last = items_.empty() ? QRect(area_.x(), area_.y(), 0, 0) : items_.back()->place;
        where = QRect(right(last) + kGap, last.y(), kItemWidth, kItemHeight);
        // An agent goes to the right of the previous item, or to a new row when it would pass the
        // area's edge. A header fills the width up to the margin, so the first agent after it
        // always wraps. With the area at x 8 the agents of a row start at 13, 118, 223 and so on.
        if (items_.empty() || right(where) > right(area_)) {
            where = QRect(area_.x() + kMargin, bottom(last) + kGap, kItemWidth, kItemHeight);
        }
    }
    auto* item = new ChooserItem(text, where, static_cast<ChooserItem::Kind>(kind), this);
    // The id is taken before the item is appended, so it equals 2000 plus the item's index, and
    // OnAgentClicked can reverse it.
    item->setObjectName(QString::number(kFirstItemId + static_cast<int>(items_.size())));
    // A colleague's name is shown as it is written, never as markup.
    item->setToolTip(Qt::convertFromPlainText(QString::fromStdString(item->DialText()).left(kMaxTipChars)));
    item->setVisible(bottom(where) <= bottom(area_));
    // A dial press on an agent chooses that agent, and on a header the whole group. A press on the
    // header itself, connected below, opens or closes it.
    connect(item, &ChooserItem::dialPressed, this, [this](ChooserItem* it) {
        if (it->ItemKind() == ChooserItem::kAgent) {
            OnAgentClicked(it->objectName().toInt());
        } else {
            OnDialGroup(it->WholeText());
        }
    });
    connect(item, &ChooserItem::headerPressed, this, [this](ChooserItem* it) { OnAgentClicked(it->objectName().toInt()); });
    items_.push_back(item);
    // The range is the overhang below the area plus 100. With the area ending at 400, an item
    // ending at 520 gives 220, and one ending at 250 gives 0.
    maximum_ = std::max(0, bottom(where) - bottom(area_) + kScrollExtra);
    position_ = 0;
    sync_scroll_bar();
    return item;
}

void COutDialAgentDlg::sync_scroll_bar()
{
    scroll_->SetScrollInfo({0, maximum_, kScrollPage, position_, -1});
}

void COutDialAgentDlg::OnAgentClicked(int id)
{
    const int index = id - kFirstItemId;
    // An id outside the current items is ignored.
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    ChooserItem* item = items_[static_cast<size_t>(index)];
    if (item->ItemKind() == ChooserItem::kHeader) return ToggleGroup(item);
    choose(department_ == item->department ? kOwnGroupAgent : kOtherGroupAgent, item->DialText());
}

void COutDialAgentDlg::OnDialGroup(const std::string& header_text)
{
    const std::string target = GroupDialTarget(header_text, group_names_);
    choose(department_ == target ? kOwnGroup : kOtherGroup, target);
}

void COutDialAgentDlg::choose(int32_t kind, const std::string& target)
{
    // The record is emitted before the window hides; Make cuts a target that is too long.
    emit agentChosen(COPYDATA_AGENT_CHOSEN::Make(kind, target));
    hide();
}

// Opens or closes the items under the header; the items after the group move up or down by its height.
void COutDialAgentDlg::ToggleGroup(ChooserItem* header)
{
    header->expanded = !header->expanded;
    header->update();
    const auto at = std::find(items_.begin(), items_.end(), header);
    if (at == items_.end()) return;
    size_t next = static_cast<size_t>(at - items_.begin()) + 1;
    // The group reaches to the next header or to the end of the list.
    for (; next < items_.size() && items_[next]->ItemKind() != ChooserItem::kHeader; ++next) {
        ChooserItem* item = items_[next];
        // The flag records whether the item may show at all, so a later scroll does not bring back
        // the agents of a closed group.
        item->show_flag = header->expanded;
        item->setVisible(header->expanded && bottom(item->place) < bottom(area_));
    }
    // Nothing follows the last group, so there is nothing to shift.
    if (next >= items_.size() || next == 0) return;
    // This is the group's height as a negative number. With the header ending at 66 and two agent
    // rows ending at 126 it is -60: closing moves the next header from 131 up to 71, and opening
    // moves it back. A group without agents gives 0.
    const int dy = bottom(header->place) - bottom(items_[next - 1]->place);
    move_items(header->expanded ? -dy : dy, next);
}

// Items that end up inside the list area show by their flag; others hide and only keep the place.
void COutDialAgentDlg::move_items(int dy, size_t from)
{
    for (size_t i = from; i < items_.size(); ++i) {
        ChooserItem* item = items_[i];
        const QRect moved = item->place.translated(0, dy);
        // An item has to lie wholly inside the area to show, since the widgets are placed on the
        // dialog itself and would otherwise cover the title.
        const bool inside = moved.y() > area_.y() && bottom(moved) < bottom(area_);
        item->MoveAndShow(moved, inside && item->show_flag);
    }
}

void COutDialAgentDlg::LineUp()
{
    if (position_ < 0) return;
    // The last step is shortened to end exactly at the top: from position 20 the list moves by 20,
    // not 30.
    const int step = std::min(kScrollStep, position_);
    move_items(step);
    position_ -= step;
    sync_scroll_bar();
}

void COutDialAgentDlg::LineDown()
{
    if (position_ > maximum_) return;
    // In the same way the step stops at the maximum: at 210 of 220 it is 10. The items move up as
    // the position grows.
    const int step = std::min(kScrollStep, maximum_ - position_);
    move_items(-step);
    position_ += step;
    sync_scroll_bar();
}

void COutDialAgentDlg::ThumbReleased(int position)
{
    // The items move by the difference from the old position, so this must come before position_
    // is overwritten. A release at 90 after 60 moves them up by 30.
    move_items(position_ - position);
    position_ = position;
    sync_scroll_bar();
}
