#pragma once
// The strip of browser tabs: one polygon tab per page with a caption and a close box, then the "+"
// item. It lays the tabs out itself (tabs scroll out at the left when they do not fit), paints
// double-buffered and reports each user action through notify() with a MuiTabNotify record. The data
// value of each tab belongs to the caller. Horizontal strips only.

#include <QCursor>
#include <QFont>
#include <QPolygon>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MuiTabNotify {
    int code;   // kClick ... kCloseItem
    int index;  // the tab; kNewPageItem, kNowhere or -1
    std::string caption;  // at most 23 bytes; empty when index < 0
    intptr_t data = 0;
    QRect caption_rect;
    QPoint point;
    bool selected = false;
    bool highlighted = false;
};

class CMuiExplorerTabCtrl : public QWidget {
    Q_OBJECT
public:
    // Styles.
    static constexpr uint32_t kFixedWidth = 0x0001, kFourCells = 0x0002, kFitNoScroll = 0x0004,
                              kToolTips = 0x0008, kMultiHighlight = 0x0010, kEditLabels = 0x0020,
                              kDragMove = 0x0040, kDragCopy = 0x0080, kExtraCell = 0x0100,
                              kCellsRight = 0x0200, kTop = 0x0400, kVertical = 0x0800;
    // Notification codes.
    static constexpr int kOutOfMemory = -1, kClick = -2, kDblClick = -3, kRClick = -5, kRDblClick = -6,
                         kSelChange = 0, kHighlightChange = 1, kItemMoved = 2, kItemCopied = 3,
                         kEndLabelEdit = 4, kCloseItem = 5;
    // Results and hit codes.
    static constexpr int kOk = 0, kNoMemory = -1, kBadIndex = -2, kNoEditLabels = -3, kNoMultiHighlight = -4,
                         kNotSelected = -5, kEditorOpen = -6, kCaptionTooLong = -7, kNoToolTips = -8;
    static constexpr int kNewPageItem = -10, kNowhere = -6;
    static constexpr size_t kMaxCaptionBytes = 20;  // in the platform's code page
    static constexpr size_t kNotifyCaptionBytes = 23;

    explicit CMuiExplorerTabCtrl(QWidget* parent = nullptr);
    ~CMuiExplorerTabCtrl() override;

    int InsertItem(int index, const std::string& caption, intptr_t data);
    int DeleteItem(int index);
    void DeleteAllItems();
    int SetCurSel(int index);
    int GetCurSel() const { return selection_; }
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    int GetItemData(int index, intptr_t& data) const;
    int SetItemData(int index, intptr_t data);
    int GetItemText(int index, std::string& caption) const;
    int SetItemText(int index, const std::string& caption);
    int GetItemRect(int index, QRect& rect) const;
    int SetItemTooltip(int index, const std::string& text);
    std::string ItemTooltip(int index) const;
    int GetItemHighlight(int index) const;
    int SetItemHighlight(int index, bool on);
    void SetTabFont(const QFont& font);
    int ModifyStyle(uint32_t remove, uint32_t add);
    uint32_t Style() const { return style_; }
    int FirstVisible() const { return first_visible_; }
    // The tab's shape: 0 hidden, 1/2 edge tab (selected/not), 3 selected or last, 4 other.
    int ItemShape(int index) const;
    QRect ItemTabRect(int index) const;
    QRect NewPageRect() const;
    QRect CloseBoxRect(int index) const;
    int HitTest(QPoint point);

    // Dragging, copying, caption editing and highlights.
    int MoveItem(int from, int to);
    int CopyItem(int from, int to);
    // Opens the caption editor on the selected tab; editing goes on while the rest of the window works
    // (Enter ends it through kEndLabelEdit, Escape puts the old caption back).
    int EditLabel(int index);
    bool Editing() const { return editor_ != nullptr; }
    class QLineEdit* Editor() const { return editor_; }
    // A drag of a kind starts only while its cursor is set.
    void SetDragCursors(const QCursor* move, const QCursor* copy);
    // The drag: first tick this long after the press, then every tick.
    void SetDragTimes(int first_ms, int tick_ms) { drag_first_ms_ = first_ms, drag_tick_ms_ = tick_ms; }
    int DropTarget() const { return drop_target_; }

signals:
    // Synchronous: the parent's handler runs before the strip goes on; for kEndLabelEdit a true
    // `keep_editing` keeps the editor open.
    void notify(const MuiTabNotify& n, bool& keep_editing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        std::string caption;
        intptr_t data = 0;
        QRect tab, text;
        QPolygon region;
        int shape = 0;
        bool selected = false;
        bool highlighted = false;
        bool highlight_changed = false;
        QRect close_box;
        bool close_hover = false;
        std::string tooltip;
    };

    enum class Layout { Default, EnsureVisible, Editor };

    int calc_item_rects();
    void position_items(int reserve);
    void recalc_layout(Layout mode = Layout::Default, int index = 0);
    QPolygon polygon(const Item& item) const;
    int select_item(int index, bool from_mouse, bool ctrl);
    int update_highlight(int index, bool from_mouse, bool ctrl);
    int click_item(int hit, Qt::KeyboardModifiers keys, QPoint point);
    bool send_notify(int code, int index, QPoint point);
    void draw_item(QPainter& p, Item& item, const QFont& font);
    void draw_new_page_item(QPainter& p);
    int move_item(int from, int to, bool notify);
    int copy_item(int from, int to, bool notify);
    void on_drag_tick();
    void drag_to(int x);
    void place_editor();
    bool end_editing();  // false: the parent keeps the editor open
    void close_editor(bool keep_text);
    int client_w() const { return width(); }
    int client_h() const { return height(); }

    uint32_t style_ = 0;
    QFont font_, bold_;
    int selection_ = -1;
    int first_visible_ = 0;
    int drop_target_ = kNowhere;
    int drag_source_ = kNowhere;
    enum class DragCursor { None, Move, Copy } drag_cursor_ = DragCursor::None;
    std::unique_ptr<QCursor> move_cursor_, copy_cursor_;
    class QTimer* drag_timer_;
    int drag_first_ms_ = 300, drag_tick_ms_ = 10;
    std::vector<std::unique_ptr<Item>> items_;
    Item new_page_;
    class QLineEdit* editor_ = nullptr;
    std::string kept_caption_;
};
