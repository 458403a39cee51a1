#pragma once
// The always-on-top list of conversations with new messages: one row per peer with an unread badge,
// the peer's name and the last text; a click opens the conversation, the row's button removes it.

#include "chat/ChatRecords.h"
#include "chat/windows/MessagePictures.h"
#include "chat/windows/RecordInbox.h"

#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <mutex>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace parlone {

class CMessageNotifyWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;

    explicit CMessageNotifyWindow(QWidget* parent = nullptr);

    void PostRecord(const ChatApiRecord& record);  // any thread
    void ShowAt(int x, int y, int c, int d);
    void SetCurrentPeer(const std::string& peer) { currentPeer_ = peer; }
    void SetOpenHandler(std::function<void(int, const QString&)> handler) { open_ = std::move(handler); }
    void SetVisibleCountHandler(std::function<int()> handler) { visibleCount_ = std::move(handler); }

    // `text` is coded as a received text is: it shows as plain text with the faces and pictures it
    // names, as in the chat window.
    void AddMessageItem(const QString& key, const QString& name, const QString& text);
    void RemoveRow(const QString& key);
    void OpenRow(const QString& key);

    // What tests and the host look at.
    int visibleRows() const { return visibleRows_; }
    QString badge(const QString& key) const;
    QString rowText(const QString& key) const;       // as shown: a picture is U+FFFC
    QStringList rowPictures(const QString& key) const;  // the files the row's text shows
    QString rowName(const QString& key) const;
    bool rowVisible(const QString& key) const;
    bool placeholderVisible() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QPushButton* image = nullptr;
        QLabel* username = nullptr;
        QLabel* messagetext = nullptr;
        int unread = 0;
    };

    void TakeRecord();
    void Grow(int rows);
    void ShowBadge(Row& row);
    void ShowText(QLabel* label, const QString& coded) const;

    QVBoxLayout* rows_ = nullptr;
    MessagePictures pictures_;
    QLabel* messagebox_ = nullptr;
    std::map<QString, Row> items_;
    std::map<QString, QString> displayNames_;
    int visibleRows_ = 0;
    std::function<void(int, const QString&)> open_;
    std::function<int()> visibleCount_;
    std::string currentPeer_;
    bool firstShow_ = true;
    QPoint dragFrom_;

    RecordInbox inbox_;
};

}  // namespace parlone
