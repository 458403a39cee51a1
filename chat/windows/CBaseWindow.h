/*
 * Declares a widget that keeps one QTextEdit for each conversation key in panes_, with
 * currentPane_ and currentPeer_ marking the one in use. Records enter through PostRecord and wait
 * in inbox_ until TakeRecord runs. What the agent sends leaves through handler_, a callback set
 * from outside, so the window has no build-time tie to the sender. File and colour choices go
 * through callbacks in the same way, and the input format is held in plain members beside the
 * widgets.
 */
#pragma once
// The chat window: one history pane per conversation peer, the input box with its format and tool
// bars, and the send button. It codes what the agent composes into message text, hands the parts to
// the dispatcher, shows its own message once the IM service took it, and shows what the window
// manager delivers as records.

#include "chat/ChatRecords.h"
#include "chat/windows/CFaceSelDlg.h"
#include "chat/windows/MessagePictures.h"
#include "chat/windows/RecordInbox.h"

#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <mutex>

// These classes are used here just as pointers, so their names are enough and includers need not
// pull in the widget headers.
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace parlone {

class CPicBarDlg;

class CBaseWindow : public QWidget {
    Q_OBJECT
public:
    // (kind, peer, content, ticket) -> how many IM messages were tried for it.
    using RequestHandler = std::function<int(int, const QString&, const QString&, int)>;
    using FileChooser = std::function<QString(const QString& defaultExtension, const QStringList& filters)>;

    // target goes into a const member, so a window serves one target for its whole life. With the
    // default null parent it is a top-level window that its creator has to delete.
    CBaseWindow(int target, const QString& caption, QWidget* parent = nullptr);
    ~CBaseWindow() override;

    // Any thread: queued and shown on the window's thread, one record at a time, in order.
    void PostRecord(const ChatApiRecord& record);
    // Until this is called handler_ is empty, and calling an empty std::function throws, so a
    // handler must be set or tested for before a request goes out.
    void SetRequestHandler(RequestHandler handler) { handler_ = std::move(handler); }
    void SwitchConversation(const QString& peer);
    void BringToFront();
    void SetOwnIdentifier(const QString& identifier) { ownIdentifier_ = identifier; }
    void SetChatObjectText(const QString& text) { chatObjectText_ = text; }

    void SendInput();
    void RequestHistory();
    QString RichEditToCodedText() const;
    // The cursor comes by reference, so the caller sees where the insertion left it and can go on
    // from there.
    void InsertCodedText(QTextCursor& cursor, const QString& coded, bool anyLocalPicture);
    bool InsertImageObject(QTextCursor& cursor, const QString& path, int faceId, int faceIndex);
    // What the face picker and the picture button insert into the input box.
    Q_INVOKABLE bool InsertFace(const QString& id);
    // Q_INVOKABLE makes this and InsertFace callable by name through the meta-object. A caller
    // that uses the name as a string breaks at run time, not at build time, when it is renamed.
    Q_INVOKABLE bool InsertPicture(const QString& path);
    void ShowFacePicker();
    void OnFacePicked();
    void ChoosePicture();
    void OnMenuCommand(const QString& item, QTextEdit* owner);
    void SavePictureAs(QTextEdit* owner);
    void UpdatePictureBar(QTextEdit* edit, QPoint point);
    void SetFontName(const QString& name);
    void SetFontSize(int size);
    void SetBold(bool on);
    void SetItalic(bool on);
    void SetUnderline(bool on);
    void SetColor(const QColor& color);
    // Tests and hosts without a desktop choose files and colours through these.
    void SetOpenFileChooser(std::function<QString()> chooser) { openChooser_ = std::move(chooser); }
    void SetSaveFileChooser(FileChooser chooser) { saveChooser_ = std::move(chooser); }
    void SetColorChooser(std::function<QColor(QColor)> chooser) { colorChooser_ = std::move(chooser); }

    QTextEdit* input() const { return input_; }
    QTextEdit* currentPane() const { return currentPane_; }
    // Being const, this cannot add a pane to panes_; GetConversationPane, which is not const, can.
    QTextEdit* pane(const QString& peer) const;
    // The reference follows later assignments to the member, so a caller that needs the old peer
    // after a switch must copy it first.
    const QString& currentPeer() const { return currentPeer_; }
    const QString& ownIdentifier() const { return ownIdentifier_; }
    const QString& chatObjectText() const { return chatObjectText_; }
    QString title() const;
    const FaceList& faces() const { return pictures_.faces; }
    const QString& zoomItem() const { return zoomItem_; }
    CFaceSelDlg* facePicker() const { return picker_; }
    CPicBarDlg* pictureBar() const { return pictureBar_; }
    QTextCharFormat InputFormat() const;
    QMenu* BuildContextMenu(QTextEdit* owner, QPoint point);

protected:
    void InitWindow(bool visitor);
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // One composed message can go out as several IM messages, so its outcome is kept as two counts
    // and a failure mark, not as a single flag.
    struct PendingSend {
        QString coded;
        // Turns null when the pane is deleted while outcomes are still awaited, so it must be
        // tested before use.
        QPointer<QTextEdit> pane;
        int expected = 0;
        int arrived = 0;
        bool failed = false;
    };

    void TakeRecord();
    void ShowTextRecord(const ChatApiRecord& record);
    void ShowPictureRecord(const ChatApiRecord& record);
    void ShowFaceRecord(const ChatApiRecord& record);
    void ShowSendOutcome(const ChatApiRecord& record);
    QTextEdit* PaneForRecord(const ChatApiRecord& record);
    QTextEdit* GetConversationPane(const QString& key);
    QTextEdit* NewPane();
    void ShowOwnMessage(QTextEdit* pane, const QString& coded, bool failed);
    void ShowMessage(QTextEdit* pane, const QString& coded, const QString& name, const QString& time, bool atTop,
                     const QColor& headerColor, const QString& note = QString());
    void RegisterDisplayName(const QString& identifier);
    QString GetDisplayName(const QString& identifier) const;
    void ApplyInputFormat();
    void SetZoom(const QString& item);
    // rect is an optional out-parameter; callers that want just the path leave it null.
    QString PictureAt(QTextEdit* edit, QPoint point, QRect* rect = nullptr) const;

    const int target_;
    MessagePictures pictures_;
    RequestHandler handler_;
    std::function<QString()> openChooser_;
    FileChooser saveChooser_;
    std::function<QColor(QColor)> colorChooser_;

    QString fontName_ = QStringLiteral("宋体");
    int fontSize_ = 9;
    QColor color_ = Qt::black;
    bool bold_ = false, italic_ = false, underline_ = false;
    // zoomItem_ and zoom_ hold the same setting as a menu item name and as a factor, here 100 and
    // 1.0, so they must change together.
    QString zoomItem_ = QStringLiteral("Menu_ZoomRatio_100");
    double zoom_ = 1.0;
    QString hoveredPicture_;
    QPoint lastPointer_;
    // The picker deletes itself when it closes, and QPointer then becomes null instead of
    // dangling.
    QPointer<CFaceSelDlg> picker_;
    CPicBarDlg* pictureBar_ = nullptr;

    // The map holds plain pointers: erasing an entry does not delete its widget.
    std::map<QString, QTextEdit*> panes_;
    QTextEdit* currentPane_ = nullptr;
    // Starts as a non-empty text, so isEmpty() does not tell whether a conversation was chosen.
    QString currentPeer_ = QStringLiteral("UserName");
    QString ownIdentifier_ = QStringLiteral("AgentName");
    QString chatObjectText_;
    std::map<QString, QString> displayNames_;
    // Keyed by number, so several messages can await their outcome at once, each with its own pane
    // and counts.
    std::map<int, PendingSend> pending_;
    int lastTicket_ = 0;
    bool firstShow_ = true;
    QPoint dragFrom_;

    // Held by value, so it ends with the window: no thread may call PostRecord once destruction
    // has begun.
    RecordInbox inbox_;

protected:
    // These start null, so nothing may go through them before the widgets are created.
    QLabel* txtBuddyName_ = nullptr;
    QStackedWidget* history_ = nullptr;
    QTextEdit* input_ = nullptr;
    QWidget* fontBar_ = nullptr;
    QComboBox* cboFontName_ = nullptr;
    QComboBox* cboFontSize_ = nullptr;
    QToolButton* btnFont_ = nullptr;
    QToolButton* btnFace_ = nullptr;
    QToolButton* btnImage_ = nullptr;
    QToolButton* btnInfo_ = nullptr;
    QToolButton* btnBold_ = nullptr;
    QToolButton* btnItalic_ = nullptr;
    QToolButton* btnUnderLine_ = nullptr;
    QToolButton* btnColor_ = nullptr;
    QToolButton* btnMaxSys_ = nullptr;
    QToolButton* btnRestoreSys_ = nullptr;
    QPushButton* btnSend_ = nullptr;
    QPushButton* btnRecord_ = nullptr;
};

}  // namespace parlone
