/*
 * Keeps one row for each conversation, with its latest text and an unread badge, in a frameless
 * window that stays on top. PostRecord queues a record, and TakeRecord filters it and passes it to
 * AddMessageItem or RemoveRow. A removed row is just hidden, so its widgets and count stay in
 * items_ for the next message. Grow keeps visibleRows_, the placeholder and the height in step,
 * and must run once for each row shown or hidden. A click on a row or its avatar ends in OpenRow,
 * which calls open_.
 */
#include "chat/windows/CMessageNotifyWindow.h"

#include "chat/ChatUtils.h"
#include "chat/windows/ChatIcons.h"
#include "chat/windows/ChatTexts.h"
#include "chat/windows/MessageCodes.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace parlone {
namespace {

constexpr int kMaxBadge = 99;
constexpr int kShiftLeft = 200;
constexpr int kMaxPictureHeight = 20;  // a picture in a row's text stays within the text's line

// A row's text as rich text whose only markup is the pictures': the sender's characters are escaped,
// so a text that looks like markup shows as typed.
QString RowHtml(const std::vector<MessagePiece>& pieces)
{
    QString html;
    for (const MessagePiece& piece : pieces) {
        if (piece.picture.isEmpty()) {
            html += piece.text.toHtmlEscaped();
            continue;
        }
        QImageReader reader(piece.picture);
        if (!reader.canRead())
            continue;  // as in the chat window, a file that is no picture shows nothing
        // Limits tall pictures without enlarging small ones: 48 becomes 20 and 16 stays 16. A
        // picture whose size the reader cannot tell in advance gets 20.
        const int height = reader.size().isValid() ? std::min(reader.size().height(), kMaxPictureHeight) : kMaxPictureHeight;
        // The URL is escaped so that a quote in a path cannot end the attribute. Both values go
        // into one arg() call, because a chained second call would take a %20 in the URL for a
        // place marker.
        html += QStringLiteral("<img src=\"%1\" height=\"%2\">")
                    .arg(QUrl::fromLocalFile(piece.picture).toString().toHtmlEscaped(), QString::number(height));
    }
    // Without pre, HTML would collapse runs of spaces and line breaks in the message.
    return QStringLiteral("<span style=\"white-space: pre\">%1</span>").arg(html);
}

}  // namespace

CMessageNotifyWindow::CMessageNotifyWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    pictures_ = LoadMessagePictures();
    setWindowTitle(Text(ChatText::NotifyCaption));
    setObjectName(QStringLiteral("messagenotify"));
    // A QWidget subclass does not paint its style sheet background and border without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#messagenotify { background: white; border: 1px solid #929292; }"
                                 "#messagebox { color: #3461AD; } QLabel[role=\"username\"] { color: #75B23E; }"
                                 "QLabel[role=\"messagetext\"] { color: #3461AD; }"
                                 "QPushButton[role=\"image\"] { color: white; border: none; font-weight: bold; }"
                                 "QWidget[role=\"row\"]:focus { border: 1px solid #929292; }"));
    setFixedWidth(420);
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    messagebox_ = new QLabel(Text(ChatText::NoConversation), this);
    messagebox_->setObjectName(QStringLiteral("messagebox"));
    messagebox_->setAlignment(Qt::AlignCenter);
    messagebox_->setFixedHeight(kRowHeight);
    QFont font = messagebox_->font();
    font.setPointSize(14);
    font.setBold(true);
    messagebox_->setFont(font);
    rows_->addWidget(messagebox_);
    // The same height that Grow works out for no row or one row, so the first row takes the
    // placeholder's place without a resize.
    setFixedHeight(kRowHeight + 5);
}

void CMessageNotifyWindow::PostRecord(const ChatApiRecord& record)
{
    inbox_.Put(record);
    // The queued call runs TakeRecord on this window's thread, whichever thread posts. One call is
    // queued for each record put, so one Take per call is enough.
    QMetaObject::invokeMethod(this, &CMessageNotifyWindow::TakeRecord, Qt::QueuedConnection);
}

void CMessageNotifyWindow::TakeRecord()
{
    ChatApiRecord record;
    if (!inbox_.Take(record))
        return;
    // Records for these two targets, history and send outcomes do not stand for a new message in a
    // row.
    if (record.target == kTargetNotify || record.target == kTargetOwnId || record.history ||
        record.kind == kKindSendAccepted || record.kind == kKindSendFailed)
        return;
    const QString key = AnsiToWide(record.identifier);
    // Comes before the check for the current conversation, so the end of a conversation hides its
    // row even while the agent is looking at it.
    if (record.kind == kKindEndConversation) {
        RemoveRow(key);
        return;
    }
    // Skips the record only if a row is visible and visibleCount_ is set and gives a non-zero
    // count; otherwise even the current peer's message is listed. The comparison uses the raw
    // identifier, not the converted key.
    if (record.identifier == currentPeer_ && visibleRows_ > 0 && visibleCount_ && visibleCount_() != 0)
        return;  // the agent is looking at that conversation
    const QString name = AnsiToWide(record.label);
    if (record.kind == kKindPicture) {
        // Each picture counts as one unread message, so a record with three items adds 3 to the
        // badge while the row shows the same short text.
        for (size_t i = 0; i < record.items.size(); ++i)
            AddMessageItem(key, name, Text(ChatText::Picture));
        return;
    }
    // c_str() cuts an item at its first zero byte, so nothing behind it reaches the row.
    for (const std::string& item : record.items)
        AddMessageItem(key, name, TipsToFaceCodes(AnsiToWide(std::string(item.c_str())), pictures_.faces));
    // A conversation that opens without text still gets a row; the empty text leaves its unread
    // count as it is.
    if (record.items.empty() && record.kind == kKindOpenConversation)
        AddMessageItem(key, name, QString());
}

void CMessageNotifyWindow::ShowBadge(Row& row)
{
    // 99 shows as 99 and 100 as 99+; row.unread itself goes on counting.
    row.image->setText(row.unread > kMaxBadge ? QStringLiteral("99+") : QString::number(row.unread));
}

// The first call for a key builds the row, later ones update its badge and text. The name label is
// filled at creation only.
void CMessageNotifyWindow::AddMessageItem(const QString& key, const QString& name, const QString& text)
{
    const QString shown = name.isEmpty() ? key : name;
    auto found = items_.find(key);
    if (found == items_.end()) {
        const int bar = key.indexOf('_');
        // Without a name of its own, the part after the first underscore is shown: ab_123 becomes
        // 123. A key without an underscore is shown whole, and a real name is not cut at its
        // underscores.
        displayNames_[key] = shown == key && bar >= 0 ? key.mid(bar + 1) : shown;
        Row row;
        row.widget = new QWidget(this);
        row.widget->setObjectName(key);
        row.widget->setProperty("role", "row");
        row.widget->setFocusPolicy(Qt::StrongFocus);
        row.widget->setAttribute(Qt::WA_StyledBackground);
        row.widget->setFixedHeight(kRowHeight);
        auto* layout = new QHBoxLayout(row.widget);
        layout->setContentsMargins(0, 0, 0, 0);
        row.image = new QPushButton(row.widget);
        row.image->setObjectName(key);
        row.image->setProperty("role", "image");
        row.image->setFixedSize(kRowHeight, kRowHeight);
        row.image->setIcon(ChatIconImage(ChatIcon::Avatar));
        row.image->setStyleSheet(QStringLiteral("background: #75B23E;"));
        // key is captured by value because the button outlives this call.
        connect(row.image, &QPushButton::clicked, this, [this, key] { OpenRow(key); });
        row.username = new QLabel(displayNames_[key], row.widget);
        // Set explicitly, since a QLabel by default guesses the format and would render a name
        // that looks like markup.
        row.username->setTextFormat(Qt::PlainText);
        row.username->setProperty("role", "username");
        row.messagetext = new QLabel(row.widget);
        row.messagetext->setTextFormat(Qt::RichText);
        row.messagetext->setProperty("role", "messagetext");
        ShowText(row.messagetext, text);
        row.messagetext->setMaximumWidth(290);
        auto* close = new QPushButton(row.widget);
        close->setObjectName(QStringLiteral("close"));
        close->setIcon(ChatIconImage(ChatIcon::Close));
        close->setFixedSize(30, 30);
        close->setFlat(true);
        connect(close, &QPushButton::clicked, this, [this, key] { RemoveRow(key); });
        layout->addWidget(row.image);
        layout->addWidget(row.username);
        layout->addWidget(row.messagetext, 1);
        layout->addWidget(close);
        row.unread = text.isEmpty() ? 0 : 1;
        ShowBadge(row);
        rows_->addWidget(row.widget);
        row.widget->show();
        // The row is copied into the map, so its pointers and unread count must be complete by
        // now. The widgets belong to their Qt parents, not to the map.
        items_[key] = row;
        Grow(1);
        return;
    }
    Row& row = found->second;
    // An empty text replaces the one shown but is not counted as unread.
    if (!text.isEmpty())
        ++row.unread;
    ShowBadge(row);
    ShowText(row.messagetext, text);
    // Brings back a row that RemoveRow hid, its count carried on. isHidden() is the right test
    // because isVisible() is also false while the whole window is hidden, and Grow would then
    // count a row twice.
    if (row.widget->isHidden()) {
        row.widget->show();
        Grow(1);
    }
}

void CMessageNotifyWindow::ShowText(QLabel* label, const QString& coded) const
{
    const auto shown = [this](const QString& path) { return pictures_.Allows(path); };
    label->setText(RowHtml(ReadCodedText(coded, pictures_.faces, shown)));
}

void CMessageNotifyWindow::Grow(int rows)
{
    visibleRows_ += rows;
    messagebox_->setVisible(visibleRows_ == 0);
    // From the second visible row on, the window grows or shrinks upwards: its bottom stays.
    const int shown = std::max(visibleRows_, 1);
    const int height = shown * kRowHeight + 5;
    // Going between no row and one row changes just the placeholder, so the window is neither
    // resized nor moved.
    if (height == this->height())
        return;
    // Read before the resize changes it. QRect::bottom() is top + height - 1, hence the + 1 below:
    // bottom 499 and height 205 give top 295.
    const int bottom = geometry().bottom();
    setFixedHeight(height);
    move(x(), bottom - height + 1);
}

void CMessageNotifyWindow::RemoveRow(const QString& key)
{
    const auto found = items_.find(key);
    // The hidden check makes a second removal harmless; without it visibleRows_ would drop twice
    // for one row.
    if (found == items_.end() || found->second.widget->isHidden())
        return;
    found->second.widget->hide();
    Grow(-1);
}

void CMessageNotifyWindow::OpenRow(const QString& key)
{
    const auto found = items_.find(key);
    // Without an open_ callback nothing happens, and the unread count is kept.
    if (found == items_.end() || !open_)
        return;
    found->second.unread = 0;
    ShowBadge(found->second);
    open_(0, key);
}

void CMessageNotifyWindow::ShowAt(int x, int y, int c, int d)
{
    if (firstShow_) {
        firstShow_ = false;
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // Four zeros mean that no position is given, and the window stays where it is, centred on the
    // first show. Otherwise x 1000 and y 900 put its left edge at 800 and its bottom just above
    // 900; c and d take part in this test only.
    if (x != 0 || y != 0 || c != 0 || d != 0)
        move(x - kShiftLeft, y - height());
    show();
    raise();
    activateWindow();
}

QString CMessageNotifyWindow::badge(const QString& key) const
{
    const auto found = items_.find(key);
    return found == items_.end() ? QString() : found->second.image->text();
}

QString CMessageNotifyWindow::rowText(const QString& key) const
{
    const auto found = items_.find(key);
    // The label holds the HTML that RowHtml made, so it is turned back into plain text.
    return found == items_.end() ? QString() : QTextDocumentFragment::fromHtml(found->second.messagetext->text()).toPlainText();
}

QStringList CMessageNotifyWindow::rowPictures(const QString& key) const
{
    const auto found = items_.find(key);
    if (found == items_.end())
        return {};
    QTextDocument document;
    document.setHtml(found->second.messagetext->text());
    QStringList pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().isImageFormat())
                continue;
            const QString name = it.fragment().charFormat().toImageFormat().name();
            // Undoes the file URL that RowHtml wrote, so callers get the path; a name that is no
            // file URL is returned as it stands.
            pictures << (QUrl(name).isLocalFile() ? QUrl(name).toLocalFile() : name);
        }
    }
    return pictures;
}

QString CMessageNotifyWindow::rowName(const QString& key) const
{
    const auto found = items_.find(key);
    return found == items_.end() ? QString() : found->second.username->text();
}

bool CMessageNotifyWindow::rowVisible(const QString& key) const
{
    const auto found = items_.find(key);
    return found != items_.end() && !found->second.widget->isHidden();
}

bool CMessageNotifyWindow::placeholderVisible() const
{
    return !messagebox_->isHidden();
}

void CMessageNotifyWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();  // closing hides: the rows stay for the session
    hide();
}

void CMessageNotifyWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CMessageNotifyWindow::mousePressEvent(QMouseEvent* event)
{
    // The pointer's offset from the window's corner, stored before the row test so that a drag can
    // also start on a row. With the window at (100, 20) and a press at (130, 40) it is (30, 20),
    // and moving to (150, 40) puts the window at (120, 20).
    dragFrom_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    for (const auto& [key, row] : items_) {
        if (!row.widget->isHidden() && row.widget->geometry().contains(event->position().toPoint())) {
            OpenRow(key);
            return;
        }
    }
}

void CMessageNotifyWindow::mouseMoveEvent(QMouseEvent* event)
{
    for (const auto& [key, row] : items_) {
        if (!row.widget->isHidden() && row.widget->geometry().contains(event->position().toPoint()))
            row.widget->setFocus();
    }
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - dragFrom_);
}

}  // namespace parlone
