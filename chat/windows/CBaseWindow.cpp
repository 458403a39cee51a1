/*
 * Builds and runs the chat window: one history pane per conversation, an input box with text,
 * faces and pictures, and the menus around them. Incoming records wait in inbox_, are taken one at
 * a time from the event loop, and end in ShowMessage, which writes a header line and an indented
 * body. Outgoing text is read back from the input document as coded text, split and given to
 * handler_; the agent's own message appears once its outcomes are in, or at once as unsent if none
 * are expected. InitWindow has to run right after construction, since the other methods use the
 * widgets and picture lists it creates.
 */
#include "chat/windows/CBaseWindow.h"

#include "chat/CChatWindowMsgHandle.h"
#include "chat/ChatUtils.h"
#include "chat/windows/CFaceSelDlg.h"
#include "chat/windows/CPicBarDlg.h"
#include "chat/windows/ChatIcons.h"
#include "chat/windows/ChatTexts.h"
#include "chat/windows/MessageCodes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace parlone {
namespace {

// Custom properties carried by the image formats that InsertImageObject creates. The document is
// the only record of which face or file an image stands for, so RichEditToCodedText and PictureAt
// depend on them. A face id of -1 marks a picture from a file.
const int kFaceIdProperty = QTextFormat::UserProperty + 1;
const int kFaceIndexProperty = QTextFormat::UserProperty + 2;
const int kPathProperty = QTextFormat::UserProperty + 3;
const QColor kOwnHeaderColor(0, 102, 204);
const QColor kPeerHeaderColor(105, 149, 98);
const QColor kFailureColor(204, 0, 0);
constexpr int kMessageIndent = 20;  // 300 twips
constexpr int kMaxPictureWidth = 240;

// The names are decoded with fromUtf8 when the font box is filled, so these literals have to reach
// the program as UTF-8.
const char* const kFontNames[] = {"方正舒体", "方正姚体", "仿宋_GB2312", "黑体", "华文彩云", "华文仿宋", "华文琥珀",
                                  "华文楷体", "华文隶书", "华文宋体", "华文细黑", "华文新魏", "华文行楷", "华文中宋",
                                  "楷体_GB2312", "隶书", "宋体", "宋体方正超大", "微软雅黑", "新宋体", "幼圆"};

// The keys are also the object names of the zoom actions. OnMenuCommand looks an action's name up
// here to decide that it is a zoom command, so a new ratio needs an entry both here and in the
// list in BuildContextMenu.
const std::map<QString, double>& ZoomRatios()
{
    static const std::map<QString, double> ratios{
        {"Menu_ZoomRatio_400", 4.0}, {"Menu_ZoomRatio_200", 2.0}, {"Menu_ZoomRatio_150", 1.5},
        {"Menu_ZoomRatio_125", 1.25}, {"Menu_ZoomRatio_100", 1.0}, {"Menu_ZoomRatio_75", 0.75},
        {"Menu_ZoomRatio_50", 0.5}};
    return ratios;
}

QToolButton* ToolButton(const char* name, ChatIcon icon, const QString& tip, bool checkable, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(ChatIconImage(icon));
    button->setToolTip(tip);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    return button;
}

QToolButton* TextButton(const char* name, const QString& text, bool checkable, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    return button;
}

// Headers and failure notes use this fixed font, whatever font the agent has picked, and differ
// only in colour.
QTextCharFormat HeaderFormat(const QColor& color)
{
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("宋体")});
    format.setFontPointSize(9);
    format.setForeground(color);
    return format;
}

}  // namespace

// Creates no child widgets; those come from InitWindow. The window has no native frame, so moving
// it is handled by the mouse events at the end and minimising, maximising and closing by buttons
// of its own.
CBaseWindow::CBaseWindow(int target, const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), target_(target)
{
    setWindowTitle(caption);
}

CBaseWindow::~CBaseWindow() = default;

// Builds either window from one layout: the visitor form is the colleague form plus a 200 pixel
// column on the right. The first history pane is made before the input box, so events can reach
// eventFilter while input_ is still null, and that method checks for it.
void CBaseWindow::InitWindow(bool visitor)
{
    pictures_ = LoadMessagePictures();

    setObjectName(visitor ? QStringLiteral("userwindow") : QStringLiteral("workmate"));
    setStyleSheet(QStringLiteral("QWidget#%1 { background: white; border: 1px solid #CBCBCB; }"
                                 "#header { background: #3366cc; } #txtBuddyName { color: black; font-weight: bold; }"
                                 "#FontBar { background: #F5F7FA; } #richSend { background: #FEFDFC; }")
                      .arg(objectName()));
    setAttribute(Qt::WA_StyledBackground);
    // Minimum and maximum height are equal, which fixes the height at 510 while the width can grow
    // by 400. The visitor sizes are the colleague sizes plus the column's fixed width, 540 + 200 =
    // 740, so a change to the column width has to be made here as well.
    setMinimumSize(visitor ? 740 : 540, 510);
    setMaximumSize(visitor ? 1140 : 940, 510);
    resize(visitor ? 740 : 540, 510);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    auto* main = new QVBoxLayout;
    main->setSpacing(0);
    outer->addLayout(main, 1);

    // Header with the title and, in the colleague window, the system buttons.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setFixedHeight(80);
    auto* headerRow = new QHBoxLayout(header);
    txtBuddyName_ = new QLabel(QStringLiteral("Orvantel"), header);
    txtBuddyName_->setObjectName(QStringLiteral("txtBuddyName"));
    QFont titleFont = txtBuddyName_->font();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    txtBuddyName_->setFont(titleFont);
    headerRow->addWidget(txtBuddyName_, 1);
    // This layout has no parent yet because its place depends on the window kind: the main header
    // for a colleague, the header of the right column for a visitor. It is attached near the end
    // of this method.
    auto* systemButtons = new QHBoxLayout;
    auto* btnMinSys = TextButton("btnMinSys", QStringLiteral("—"), false, this);
    btnMaxSys_ = TextButton("btnMaxSys", QStringLiteral("□"), false, this);
    btnRestoreSys_ = TextButton("btnRestoreSys", QStringLiteral("❐"), false, this);
    btnRestoreSys_->hide();
    auto* btnCloseSys = TextButton("btnCloseSys", QStringLiteral("✕"), false, this);
    for (QToolButton* button : {btnMinSys, btnMaxSys_, btnRestoreSys_, btnCloseSys}) {
        button->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
        systemButtons->addWidget(button);
    }
    connect(btnMinSys, &QToolButton::clicked, this, &QWidget::showMinimized);
    // The maximise and restore buttons share one place in the row; each handler hides its own
    // button and shows the other.
    connect(btnMaxSys_, &QToolButton::clicked, this, [this] {
        showMaximized();
        btnMaxSys_->hide();
        btnRestoreSys_->show();
    });
    connect(btnRestoreSys_, &QToolButton::clicked, this, [this] {
        showNormal();
        btnRestoreSys_->hide();
        btnMaxSys_->show();
    });
    connect(btnCloseSys, &QToolButton::clicked, this, &QWidget::hide);

    // History, with its "more" button at the top right.
    btnRecord_ = new QPushButton(Text(ChatText::MoreHistory), this);
    btnRecord_->setObjectName(QStringLiteral("btnRecord"));
    btnRecord_->setFlat(true);
    connect(btnRecord_, &QPushButton::clicked, this, &CBaseWindow::RequestHistory);
    history_ = new QStackedWidget(this);
    // This first pane belongs to no conversation yet. SwitchConversation or GetConversationPane
    // later assigns it to the first peer.
    currentPane_ = NewPane();
    currentPane_->setObjectName(QStringLiteral("richRecv"));

    // Format bar, hidden at start.
    fontBar_ = new QWidget(this);
    fontBar_->setObjectName(QStringLiteral("FontBar"));
    fontBar_->setAttribute(Qt::WA_StyledBackground);
    fontBar_->setFixedHeight(30);
    auto* fontRow = new QHBoxLayout(fontBar_);
    fontRow->setContentsMargins(4, 2, 4, 2);
    cboFontName_ = new QComboBox(fontBar_);
    cboFontName_->setObjectName(QStringLiteral("cboFontName"));
    for (const char* name : kFontNames)
        cboFontName_->addItem(QString::fromUtf8(name));
    cboFontName_->setCurrentText(fontName_);
    cboFontSize_ = new QComboBox(fontBar_);
    cboFontSize_->setObjectName(QStringLiteral("cboFontSize"));
    for (int size = 8; size <= 22; ++size)
        cboFontSize_->addItem(QString::number(size));
    cboFontSize_->setCurrentText(QStringLiteral("9"));
    btnBold_ = TextButton("btnBold", Text(ChatText::Bold), true, fontBar_);
    btnItalic_ = TextButton("btnItalic", Text(ChatText::Italic), true, fontBar_);
    btnUnderLine_ = TextButton("btnUnderLine", Text(ChatText::Underline), true, fontBar_);
    btnColor_ = TextButton("btnColor", Text(ChatText::Color), false, fontBar_);
    for (QWidget* widget : std::initializer_list<QWidget*>{cboFontName_, cboFontSize_, btnBold_, btnItalic_, btnUnderLine_, btnColor_})
        fontRow->addWidget(widget);
    fontRow->addStretch(1);
    fontBar_->hide();
    // textActivated fires only when the user picks an entry, so setting a combo box from code
    // leaves the font alone.
    connect(cboFontName_, &QComboBox::textActivated, this, &CBaseWindow::SetFontName);
    connect(cboFontSize_, &QComboBox::textActivated, this, [this](const QString& text) { SetFontSize(TextToInt(text)); });
    connect(btnBold_, &QToolButton::toggled, this, &CBaseWindow::SetBold);
    connect(btnItalic_, &QToolButton::toggled, this, &CBaseWindow::SetItalic);
    connect(btnUnderLine_, &QToolButton::toggled, this, &CBaseWindow::SetUnderline);
    connect(btnColor_, &QToolButton::clicked, this, [this] {
        // colorChooser_, when set, stands in for the dialog. A cancelled dialog gives an invalid
        // colour, and the old one is then kept.
        const QColor chosen = colorChooser_ ? colorChooser_(color_) : QColorDialog::getColor(color_, this);
        if (chosen.isValid())
            SetColor(chosen);
    });

    // Tool bar.
    auto* tools = new QHBoxLayout;
    btnFont_ = ToolButton("btnFont", ChatIcon::Font, Text(ChatText::Font), true, this);
    btnFace_ = ToolButton("btnFace", ChatIcon::Face, Text(ChatText::Face), true, this);
    btnImage_ = ToolButton("btnImage", ChatIcon::Image, Text(ChatText::Image), false, this);
    btnInfo_ = ToolButton("btnInfo", ChatIcon::Info, Text(ChatText::Info), false, this);
    for (QToolButton* button : {btnFont_, btnFace_, btnImage_, btnInfo_})
        tools->addWidget(button);
    tools->addStretch(1);
    // The format bar follows the checked state of the font button. Both start off, the bar through
    // hide() above, so they agree from the first click.
    connect(btnFont_, &QToolButton::toggled, fontBar_, &QWidget::setVisible);
    connect(btnFace_, &QToolButton::clicked, this, &CBaseWindow::ShowFacePicker);
    connect(btnImage_, &QToolButton::clicked, this, &CBaseWindow::ChoosePicture);

    input_ = new QTextEdit(this);
    input_->setObjectName(QStringLiteral("richSend"));
    input_->setFixedHeight(95);
    // With rich text refused, pasted content can't bring in images of its own. Images then come
    // from InsertImageObject, with the properties that RichEditToCodedText needs to turn them back
    // into codes.
    input_->setAcceptRichText(false);
    // Two filters are needed: key presses go to the text edit itself, while mouse moves and
    // context menu requests arrive at its viewport. Mouse tracking delivers moves without a
    // pressed button, which the picture bar relies on.
    input_->installEventFilter(this);
    input_->viewport()->installEventFilter(this);
    input_->setMouseTracking(true);
    ApplyInputFormat();

    btnSend_ = new QPushButton(Text(ChatText::Send), this);
    btnSend_->setObjectName(QStringLiteral("btnSend"));
    btnSend_->setFixedSize(69, 22);
    connect(btnSend_, &QPushButton::clicked, this, &CBaseWindow::SendInput);
    auto* sendRow = new QHBoxLayout;
    sendRow->addStretch(1);
    sendRow->addWidget(btnSend_);

    auto* recordRow = new QHBoxLayout;
    recordRow->addStretch(1);
    recordRow->addWidget(btnRecord_);
    main->addWidget(header);
    main->addLayout(recordRow);
    main->addWidget(history_, 1);
    main->addWidget(fontBar_);
    main->addLayout(tools);
    main->addWidget(input_);
    main->addLayout(sendRow);

    if (!visitor) {
        headerRow->addLayout(systemButtons);
        btnInfo_->hide();
        btnMaxSys_->hide();
        return;
    }
    // The visitor column: the system buttons in their own header, then the visitor's fields.
    auto* column = new QWidget(this);
    column->setFixedWidth(200);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    auto* columnHeader = new QWidget(column);
    columnHeader->setObjectName(QStringLiteral("header"));
    columnHeader->setAttribute(Qt::WA_StyledBackground);
    columnHeader->setFixedHeight(80);
    auto* columnHeaderRow = new QHBoxLayout(columnHeader);
    columnHeaderRow->addStretch(1);
    columnHeaderRow->addLayout(systemButtons);
    columnLayout->addWidget(columnHeader);
    // A row with a null edit name gets a pair of radio buttons instead of a line edit. For the
    // others the string becomes the object name of the line edit.
    const struct {
        ChatText label;
        const char* edit;
    } fields[] = {{ChatText::VisitorName, "username"}, {ChatText::VisitorSex, nullptr},
                  {ChatText::VisitorBirth, "birth"},   {ChatText::VisitorMobile, "telphone"},
                  {ChatText::VisitorPhone, "guhua"},   {ChatText::VisitorNote, "beizhu"}};
    for (const auto& field : fields) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(Text(field.label), column);
        label->setFixedWidth(52);
        row->addWidget(label);
        if (field.edit) {
            auto* edit = new QLineEdit(column);
            edit->setObjectName(QString::fromLatin1(field.edit));
            row->addWidget(edit);
        } else {
            // The two options share one group, so choosing one clears the other.
            auto* group = new QButtonGroup(column);
            for (ChatText sex : {ChatText::Male, ChatText::Female}) {
                auto* option = new QRadioButton(Text(sex), column);
                group->addButton(option);
                row->addWidget(option);
            }
        }
        auto* rowWidget = new QWidget(column);
        rowWidget->setFixedHeight(40);
        rowWidget->setLayout(row);
        columnLayout->addWidget(rowWidget);
    }
    columnLayout->addStretch(1);
    outer->addWidget(column);
}

// Makes a read-only pane and adds it to the stack without making it the visible one; callers do
// that with setCurrentWidget. Panes are owned by the stack and none is removed here, so the raw
// pointers in panes_ and in pending sends stay valid as long as the window does.
QTextEdit* CBaseWindow::NewPane()
{
    auto* pane = new QTextEdit(history_);
    pane->setReadOnly(true);
    pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    pane->viewport()->installEventFilter(this);
    pane->setMouseTracking(true);
    history_->addWidget(pane);
    return pane;
}

QTextEdit* CBaseWindow::pane(const QString& peer) const
{
    const auto found = panes_.find(peer);
    return found == panes_.end() ? nullptr : found->second;
}

QString CBaseWindow::title() const
{
    return txtBuddyName_->text();
}

// Stores the record and queues one TakeRecord call. The queued connection runs that call later,
// from the event loop of the window's own thread, so a caller never touches widgets directly and a
// record posted in the middle of another method is handled after it.
void CBaseWindow::PostRecord(const ChatApiRecord& record)
{
    inbox_.Put(record);
    QMetaObject::invokeMethod(this, &CBaseWindow::TakeRecord, Qt::QueuedConnection);
}

// Handles a single record per call, matching the one call queued for each PostRecord. Kinds
// without a case are taken from the inbox and dropped.
void CBaseWindow::TakeRecord()
{
    ChatApiRecord record;
    if (!inbox_.Take(record))
        return;
    switch (record.kind) {
    case kKindText:
        ShowTextRecord(record);
        break;
    case kKindPicture:
        ShowPictureRecord(record);
        break;
    case kKindFace:
        ShowFaceRecord(record);
        break;
    case kKindOpenConversation:
        SwitchConversation(AnsiToWide(record.identifier));
        BringToFront();
        break;
    case kKindSendAccepted:
    case kKindSendFailed:
        ShowSendOutcome(record);
        break;
    default:
        break;
    }
}

// In a history record the identifier names who spoke, which may be either side, so the
// conversation is found through record.current. In a live record the speaker is the peer, and the
// identifier serves as the key. A key with no pane yet gets one from GetConversationPane.
QTextEdit* CBaseWindow::PaneForRecord(const ChatApiRecord& record)
{
    const QString key = AnsiToWide(record.history ? record.current : record.identifier);
    return key == currentPeer_ ? currentPane_ : GetConversationPane(key);
}

// Each item becomes a message with its own header. History items go in at the top one after
// another, so for items A then B, B ends up above A. Only history uses the time in the record; an
// empty time makes ShowMessage use the current clock.
void CBaseWindow::ShowTextRecord(const ChatApiRecord& record)
{
    QTextEdit* pane = PaneForRecord(record);
    for (const std::string& item : record.items) {
        ShowMessage(pane, TipsToFaceCodes(AnsiToWide(item), pictures_.faces), AnsiToWide(record.identifier),
                    record.history ? AnsiToWide(record.time) : QString(), record.history, kPeerHeaderColor);
    }
}

void CBaseWindow::ShowPictureRecord(const ChatApiRecord& record)
{
    QTextEdit* pane = PaneForRecord(record);
    for (const std::string& item : record.items) {
        const ChatImageRecord picture = ReadImageRecord(item);
        // A picture that was not downloaded is shown as a plain text label instead of a picture
        // code, as there is no local file to draw.
        const QString coded = picture.downloaded ? MakeMessageCode(2, AnsiToWide(picture.path)) : Text(ChatText::Picture);
        ShowMessage(pane, coded, AnsiToWide(record.identifier), record.history ? AnsiToWide(record.time) : QString(),
                    record.history, kPeerHeaderColor);
    }
}

// Only the first item is used, and the message is shown as a live one at the bottom of the
// sender's pane.
void CBaseWindow::ShowFaceRecord(const ChatApiRecord& record)
{
    if (record.items.empty())
        return;
    const QString key = AnsiToWide(record.identifier);
    QTextEdit* pane = key == currentPeer_ ? currentPane_ : GetConversationPane(key);
    ShowMessage(pane, MakeMessageCode(3, AnsiToWide(record.items[0])), key, QString(), false, kPeerHeaderColor);
}

// Collects the outcomes of one send, matched by the ticket in the first item. The message is shown
// when the last one is in, and a single failure marks the whole message. With three parts expected
// and the outcomes accepted, failed, accepted, the first two only update the counters and the
// third shows the message as not sent.
void CBaseWindow::ShowSendOutcome(const ChatApiRecord& record)
{
    if (record.items.empty())
        return;
    const auto found = pending_.find(TextToInt(AnsiToWide(record.items[0])));
    if (found == pending_.end())
        return;  // a late or repeated outcome
    PendingSend& sent = found->second;
    ++sent.arrived;
    sent.failed = sent.failed || record.kind == kKindSendFailed;
    if (sent.arrived < sent.expected)
        return;
    // The pane remembered at sending time is used, so the message lands in its own conversation
    // even if the agent has switched since. The entry is erased last because sent refers into it.
    ShowOwnMessage(sent.pane, sent.coded, sent.failed);
    pending_.erase(found);
}

// Returns the pane stored under the key, or makes one. An existing pane is returned without
// changing what is visible; a new one becomes the current pane and is brought to view.
QTextEdit* CBaseWindow::GetConversationPane(const QString& key)
{
    if (QTextEdit* existing = pane(key))
        return existing;
    // The pane made by InitWindow is used for the first conversation as long as it is still blank.
    // Once something was written there, a fresh pane is made instead.
    QTextEdit* created = panes_.empty() && currentPane_ && currentPane_->document()->isEmpty() ? currentPane_ : NewPane();
    panes_[key] = created;
    currentPane_ = created;
    history_->setCurrentWidget(created);
    return created;
}

// Makes the peer's pane, the current peer and the title change together. The first conversation
// takes over the initial pane, a known peer gets its old pane back with its contents, and others
// get a new one. An empty peer, or a call before InitWindow, changes nothing.
void CBaseWindow::SwitchConversation(const QString& peer)
{
    if (!currentPane_ || peer.isEmpty())
        return;
    if (panes_.empty()) {
        panes_[peer] = currentPane_;
    } else if (QTextEdit* existing = pane(peer)) {
        currentPane_ = existing;
    } else {
        currentPane_ = NewPane();
        panes_[peer] = currentPane_;
    }
    history_->setCurrentWidget(currentPane_);
    currentPeer_ = peer;
    RegisterDisplayName(peer);
    txtBuddyName_->setText(Text(ChatText::TalkingWith).arg(GetDisplayName(peer)));
}

// The window is centred only the first time, before show(), so later calls leave it where the
// agent dragged it. On a 1920 x 1040 area at the origin, a 740 x 510 window goes to 959 - 369 =
// 590 and 519 - 254 = 265.
void CBaseWindow::BringToFront()
{
    if (firstShow_) {
        firstShow_ = false;
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    activateWindow();
}

// The display name is what follows the first underscore: 12_Anna gives Anna, a_b_c gives b_c, and
// a name without an underscore is kept whole.
void CBaseWindow::RegisterDisplayName(const QString& identifier)
{
    const int bar = identifier.indexOf('_');
    displayNames_[identifier] = bar >= 0 ? identifier.mid(bar + 1) : identifier;
}

QString CBaseWindow::GetDisplayName(const QString& identifier) const
{
    const auto found = displayNames_.find(identifier);
    return found == displayNames_.end() ? identifier : found->second;
}

// Reads the input document back as one string. Blocks are joined by a newline, typed text goes
// through DoubleSlashes, and images become codes. The codes are added after that step and are not
// passed through it, so typed slashes and code slashes are treated differently.
QString CBaseWindow::RichEditToCodedText() const
{
    QString coded;
    for (QTextBlock block = input_->document()->begin(); block.isValid(); block = block.next()) {
        if (block != input_->document()->begin())
            coded += '\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat()) {
                QString text = fragment.text();
                DoubleSlashes(text);
                coded += text;
                continue;
            }
            const int faceId = format.intProperty(kFaceIdProperty);
            // Neighbouring images with the same format share one fragment, so its length is the
            // number of images. Two equal faces in a row give a fragment of length 2 and must
            // produce two codes.
            for (int i = 0; i < fragment.length(); ++i)
                coded += faceId == -1 ? MakeMessageCode(2, format.stringProperty(kPathProperty)) : FaceIdCode(faceId);
        }
    }
    return coded;
}

// Sends the draft in parts under one ticket. handler_ returns how many outcomes to expect for a
// part, and the sum decides when ShowSendOutcome may show the message. The draft is cleared once
// the parts are handed over, whether or not they were accepted; only the length refusal keeps it.
void CBaseWindow::SendInput()
{
    const QString coded = RichEditToCodedText();
    if (coded.isEmpty())
        return;
    const QStringList parts = SplitForSending(coded, pictures_.faces);
    if (WideToUtf8(parts.back()).size() > CChatWindowMsgHandle::kMaxTextBytes) {
        // Refused whole rather than cut: the agent keeps the text to shorten it.
        ShowMessage(currentPane_, QString(), ownIdentifier_, QString(), false, kFailureColor, Text(ChatText::TooLong));
        return;
    }
    const int ticket = ++lastTicket_;
    int expected = 0;
    if (handler_) {
        for (const QString& part : parts)
            expected += handler_(GetSegmentKind(part), currentPeer_, part, ticket);
    }
    input_->clear();
    // clear() can reset the current character format, so the chosen font is applied again before
    // the agent types on.
    ApplyInputFormat();
    input_->setFocus();
    // No outcome will arrive for this ticket, because no handler is set or it accepted nothing.
    // The message is shown as not sent right away; as a pending entry it would never appear.
    if (expected == 0) {
        ShowOwnMessage(currentPane_, coded, true);
        return;
    }
    // The entry is added after the handler calls because the expected count is known only then.
    // Outcomes posted during those calls still find it, since PostRecord defers them to the event
    // loop.
    pending_[ticket] = PendingSend{coded, currentPane_, expected, 0, false};
}

// Asks for history of the current peer. No pending entry is made and the return value is not used;
// the results come back as ordinary records marked as history.
void CBaseWindow::RequestHistory()
{
    if (handler_)
        handler_(8, currentPeer_, QString(), 0);
}

void CBaseWindow::ShowOwnMessage(QTextEdit* pane, const QString& coded, bool failed)
{
    RegisterDisplayName(ownIdentifier_);
    ShowMessage(pane, coded, ownIdentifier_, QString(), false, kOwnHeaderColor,
                failed ? Text(ChatText::NotSent) : QString());
}

// Writes one message: a header block with name and time, then an indented body in the agent's
// current font and zoom, whoever wrote it. A note in the failure colour may follow the body or
// stand alone. With neither text nor note nothing is written, not even the header.
void CBaseWindow::ShowMessage(QTextEdit* pane, const QString& coded, const QString& name, const QString& time,
                              bool atTop, const QColor& headerColor, const QString& note)
{
    if (!pane || (coded.isEmpty() && note.isEmpty()))
        return;
    RegisterDisplayName(name);
    const QString shownTime = time.isEmpty() ? FormatClockTime(QDateTime::currentSecsSinceEpoch()) : time;
    QTextCursor cursor(pane->document());
    QTextBlockFormat header;
    header.setLeftMargin(0);
    QTextBlockFormat body;
    body.setLeftMargin(kMessageIndent);
    // For the top, a block is inserted first so that the old first line moves down, and the cursor
    // then returns to the new blank block in front of it. An empty document already has one blank
    // block, so adding another there would leave a stray empty line.
    if (atTop) {
        cursor.movePosition(QTextCursor::Start);
        if (!pane->document()->isEmpty()) {
            cursor.insertBlock();
            cursor.movePosition(QTextCursor::Start);
        }
    } else {
        cursor.movePosition(QTextCursor::End);
        if (!pane->document()->isEmpty())
            cursor.insertBlock();
    }
    cursor.setBlockFormat(header);
    cursor.insertText(GetDisplayName(name) + ' ' + shownTime, HeaderFormat(headerColor));
    cursor.insertBlock(body);
    cursor.setCharFormat(InputFormat());
    // The header colour also decides which pictures may be shown: with the agent's own colour any
    // local file, otherwise only paths that pictures_ allows. Giving peer messages the same colour
    // would therefore change more than their look.
    InsertCodedText(cursor, coded, headerColor == kOwnHeaderColor);
    if (!note.isEmpty())
        cursor.insertText(QStringLiteral(" ") + note, HeaderFormat(kFailureColor));
    // New messages scroll the pane to its end. History added at the top doesn't, so loading it
    // won't throw the reader back to the bottom.
    if (!atTop)
        pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
}

void CBaseWindow::InsertCodedText(QTextCursor& cursor, const QString& coded, bool anyLocalPicture)
{
    // The format is saved before the loop and passed with each piece of text. After an inserted
    // image the cursor would otherwise take its format from that image.
    const QTextCharFormat plain = cursor.charFormat();
    const auto shown = [&](const QString& path) { return anyLocalPicture || pictures_.Allows(path); };
    for (const MessagePiece& piece : ReadCodedText(coded, pictures_.faces, shown)) {
        if (piece.picture.isEmpty())
            cursor.insertText(piece.text, plain);
        else
            InsertImageObject(cursor, piece.picture, piece.faceId, piece.faceIndex);
    }
}

// Puts an image at the cursor and tags it with its face id, index and path. A missing or
// unreadable file returns false and leaves the document unchanged.
bool CBaseWindow::InsertImageObject(QTextCursor& cursor, const QString& path, int faceId, int faceIndex)
{
    // Only local files: an address is never fetched to be shown.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    const QImage image(path);
    if (image.isNull())
        return false;
    const QUrl name = QUrl::fromLocalFile(path);
    // The decoded image is stored in the cursor's own document under the name the format refers
    // to. PictureAt fetches it from there again when the format carries no size.
    cursor.document()->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    format.setProperty(kFaceIdProperty, faceId);
    format.setProperty(kFaceIndexProperty, faceIndex);
    format.setProperty(kPathProperty, path);
    // Wide pictures are shown 240 pixels wide with the height in proportion: 480 x 300 becomes 240
    // x 150. Only the displayed size changes; the stored image and the file keep theirs. Narrower
    // pictures get no size in the format.
    if (image.width() > kMaxPictureWidth) {
        format.setWidth(kMaxPictureWidth);
        format.setHeight(image.height() * kMaxPictureWidth / image.width());
    }
    cursor.insertImage(format);
    return true;
}

// The format for message bodies in the history, with the zoom included: 9 points at 150% gives
// 13.5.
QTextCharFormat CBaseWindow::InputFormat() const
{
    QTextCharFormat format;
    format.setFontFamilies({fontName_});
    format.setFontPointSize(fontSize_ * zoom_);
    format.setForeground(color_);
    format.setFontWeight(bold_ ? QFont::Bold : QFont::Normal);
    format.setFontItalic(italic_);
    format.setFontUnderline(underline_);
    return format;
}

// Sets the format for text still to be typed and for the whole draft. The size is put back to the
// unzoomed value, so zoom affects the history alone. Merging instead of replacing keeps the
// properties that make an image an image.
void CBaseWindow::ApplyInputFormat()
{
    QTextCharFormat format = InputFormat();
    format.setFontPointSize(fontSize_);
    input_->setCurrentCharFormat(format);
    QTextCursor all(input_->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
}

// Like the setters below, it stores the value and reformats the whole draft, not just a selection.
// Messages already in the history keep their look, while later ones pick the value up through
// InputFormat. An unchanged value returns early and skips that work.
void CBaseWindow::SetFontName(const QString& name)
{
    if (name.isEmpty() || name == fontName_)
        return;
    fontName_ = name;
    ApplyInputFormat();
}

// Zero and negative sizes are ignored, because a font needs a positive point size.
void CBaseWindow::SetFontSize(int size)
{
    if (size <= 0 || size == fontSize_)
        return;
    fontSize_ = size;
    ApplyInputFormat();
}

void CBaseWindow::SetBold(bool on)
{
    if (on == bold_)
        return;
    bold_ = on;
    ApplyInputFormat();
}

void CBaseWindow::SetItalic(bool on)
{
    if (on == italic_)
        return;
    italic_ = on;
    ApplyInputFormat();
}

void CBaseWindow::SetUnderline(bool on)
{
    if (on == underline_)
        return;
    underline_ = on;
    ApplyInputFormat();
}

void CBaseWindow::SetColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    ApplyInputFormat();
}

// Opens the picker near the face button unless one is already there. The picker gets a pointer to
// the face list in pictures_, so that list has to outlive it; the window is its parent.
void CBaseWindow::ShowFacePicker()
{
    if (picker_)
        return;
    picker_ = new CFaceSelDlg(&pictures_.faces, this);
    connect(picker_, &CFaceSelDlg::closed, this, &CBaseWindow::OnFacePicked);
    picker_->move(btnFace_->mapToGlobal(QPoint(0, 0)) - QPoint(216, 236));
    picker_->show();
}

// Runs whenever the picker closes. An empty picked file means nothing was chosen, but the face
// button is unchecked in either case, since the click that opened the picker had checked it.
void CBaseWindow::OnFacePicked()
{
    if (picker_ && !picker_->pickedFile().isEmpty())
        InsertFace(QString::number(picker_->pickedId()));
    btnFace_->setChecked(false);
}

// Inserts a face at the input cursor, looked up by its id as text. Returns false if the id is
// unknown or the image can't be loaded.
bool CBaseWindow::InsertFace(const QString& id)
{
    const FaceItem* face = pictures_.faces.ById(TextToInt(id));
    if (!face)
        return false;
    QTextCursor cursor = input_->textCursor();
    const bool inserted = InsertImageObject(cursor, face->file, face->id, face->index);
    input_->setFocus();
    return inserted;
}

bool CBaseWindow::InsertPicture(const QString& path)
{
    QTextCursor cursor = input_->textCursor();
    // The -1 marks a picture from a file, so RichEditToCodedText writes its path instead of a face
    // code.
    const bool inserted = InsertImageObject(cursor, path, -1, -1);
    input_->setFocus();
    return inserted;
}

// openChooser_, when set, replaces the file dialog. An empty result means cancelled.
void CBaseWindow::ChoosePicture()
{
    const QString file = openChooser_ ? openChooser_()
                                      : QFileDialog::getOpenFileName(this, Text(ChatText::PickPicture), QString(),
                                                                     Text(ChatText::PictureFilter));
    if (!file.isEmpty())
        InsertPicture(file);
}

// Returns the path of the picture under a viewport point, or an empty string, and can hand back
// its box. The text cursor gives only the nearest gap between characters, so the picture's
// rectangle is worked out and tested against the point as well.
QString CBaseWindow::PictureAt(QTextEdit* edit, QPoint point, QRect* rect) const
{
    const QTextCursor at = edit->cursorForPosition(point);
    // An image counts as one character. For an image at position 5, a point in its left half gives
    // gap 5 and one in its right half gives gap 6, so the character before the gap is tried too.
    for (int position : {at.position(), at.position() - 1}) {
        if (position < 0)
            continue;
        QTextCursor cursor(edit->document());
        cursor.setPosition(position);
        // Selecting the one character makes charFormat() describe that character and not the one
        // before it.
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        const QTextCharFormat format = cursor.charFormat();
        if (!format.isImageFormat())
            continue;
        const QTextImageFormat image = format.toImageFormat();
        const QImage picture = edit->document()->resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
        QTextCursor start(edit->document());
        start.setPosition(position);
        const QRect caret = edit->cursorRect(start);
        const int width = image.width() > 0 ? static_cast<int>(image.width()) : picture.width();
        const int height = image.height() > 0 ? static_cast<int>(image.height()) : picture.height();
        const QRect box(caret.left(), caret.bottom() - height, width, height);
        // The nearest gap exists even for a point far away in blank space, so without this test a
        // picture would be reported there. One pixel of slack is allowed on each side.
        if (!box.adjusted(-1, -1, 1, 1).contains(point))
            continue;
        if (rect)
            *rect = box;
        return image.stringProperty(kPathProperty);
    }
    return {};
}

// Follows the pointer: shows the bar beside a picture, hides it when the pointer leaves, and does
// nothing while it stays on the same path.
void CBaseWindow::UpdatePictureBar(QTextEdit* edit, QPoint point)
{
    QRect box;
    const QString picture = PictureAt(edit, point, &box);
    if (picture == hoveredPicture_ && !picture.isEmpty())
        return;
    hoveredPicture_ = picture;
    if (picture.isEmpty()) {
        if (pictureBar_)
            pictureBar_->hide();
        return;
    }
    // Saved for SavePictureAs, which looks the picture up again at this point instead of being
    // given a path.
    lastPointer_ = point;
    if (!pictureBar_) {
        pictureBar_ = new CPicBarDlg(this);
        connect(pictureBar_, &CPicBarDlg::saveRequested, this,
                [this](QWidget* owner) { SavePictureAs(qobject_cast<QTextEdit*>(owner)); });
    }
    pictureBar_->SetOwnerEdit(edit);
    const QRect area = edit->viewport()->rect();
    // The bar goes just right of the picture but stays inside the viewport. With a right edge of
    // 499 and a bar 60 wide the limit is 439, so a picture ending at 480 puts the bar at 439, not
    // 481. The inner max keeps the upper limit from dropping below the lower one in a very narrow
    // view, which std::clamp requires.
    const int left = std::clamp(box.right() + 1, area.left(), std::max(area.left(), area.right() - pictureBar_->width()));
    // If the picture's lower edge is scrolled out of view, the bar is aligned to the bottom of the
    // viewport instead.
    const int bottom = std::min(box.bottom(), area.bottom());
    pictureBar_->move(edit->viewport()->mapToGlobal(QPoint(left, bottom - pictureBar_->height())));
    pictureBar_->show();
}

// Builds the menu for the input box or a history pane; the caller pops it up and it deletes itself
// when closed. The point is in viewport coordinates and is saved for the save command, which runs
// after the menu has closed.
QMenu* CBaseWindow::BuildContextMenu(QTextEdit* owner, QPoint point)
{
    lastPointer_ = point;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool selection = owner->textCursor().hasSelection();
    const bool picture = !PictureAt(owner, point).isEmpty();
    auto add = [&](QMenu* into, const char* name, const QString& text, bool enabled) {
        QAction* action = into->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        // The lambda keeps the name as a bare pointer, not a copy, so add() must be given string
        // literals or other text that outlives the menu.
        connect(action, &QAction::triggered, this, [this, owner, name] { OnMenuCommand(QString::fromLatin1(name), owner); });
        return action;
    };
    const bool isInput = owner == input_;
    if (isInput)
        add(menu, "Menu_Cut", Text(ChatText::Cut), selection);
    add(menu, "Menu_Copy", Text(ChatText::Copy), selection);
    if (isInput)
        add(menu, "Menu_Paste", Text(ChatText::Paste), owner->canPaste());
    add(menu, "Menu_SelAll", Text(ChatText::SelectAll), true);
    if (!isInput) {
        QMenu* zoom = menu->addMenu(Text(ChatText::Zoom));
        for (const char* name : {"Menu_ZoomRatio_400", "Menu_ZoomRatio_200", "Menu_ZoomRatio_150", "Menu_ZoomRatio_125",
                                 "Menu_ZoomRatio_100", "Menu_ZoomRatio_75", "Menu_ZoomRatio_50"}) {
            // The label is the part after the second underscore: Menu_ZoomRatio_125 gives 125%,
            // with a space on either side.
            const QString label = QStringLiteral(" %1% ").arg(QString::fromLatin1(name).section('_', 2));
            QAction* action = add(zoom, name, label, true);
            action->setCheckable(true);
            action->setChecked(zoomItem_ == QLatin1String(name));
        }
    }
    add(menu, "Menu_SaveAs", Text(ChatText::SaveAs), picture);
    if (isInput)
        add(menu, "Menu_Font", Text(ChatText::FontMenu), true);
    else
        add(menu, "Menu_Clear", Text(ChatText::Clear), true);
    return menu;
}

// Carries out a menu action by its object name. Cut and paste work on the input box, and paste
// takes only the clipboard's plain text, as the keyboard shortcut in eventFilter does. A null
// owner does nothing.
void CBaseWindow::OnMenuCommand(const QString& item, QTextEdit* owner)
{
    if (!owner)
        return;
    if (item == QLatin1String("Menu_Cut"))
        input_->cut();
    else if (item == QLatin1String("Menu_Copy"))
        owner->copy();
    else if (item == QLatin1String("Menu_Paste"))
        input_->insertPlainText(QGuiApplication::clipboard()->text());
    else if (item == QLatin1String("Menu_SelAll"))
        owner->selectAll();
    else if (item == QLatin1String("Menu_Clear"))
        currentPane_->clear();
    else if (item == QLatin1String("Menu_SaveAs"))
        SavePictureAs(owner);
    else if (ZoomRatios().count(item))
        SetZoom(item);
}

// Rescales the text in the current pane by the ratio of new to old zoom, because the fonts in the
// document already include the old one. From 200% to 50% the change is 0.25, so 18 points become
// 4.5. The item must be a key of ZoomRatios, as at() throws for others; OnMenuCommand checks this
// first.
void CBaseWindow::SetZoom(const QString& item)
{
    const double ratio = ZoomRatios().at(item);
    const double change = ratio / zoom_;
    zoom_ = ratio;
    zoomItem_ = item;
    QTextDocument* document = currentPane_->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            // Images keep their size, and text without an explicit point size has nothing to
            // scale.
            if (format.isImageFormat() || format.fontPointSize() <= 0)
                continue;
            format.setFontPointSize(format.fontPointSize() * change);
            QTextCursor cursor(document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

void CBaseWindow::SavePictureAs(QTextEdit* owner)
{
    // Only the input box and the visible pane are served. This also stops a null owner from the
    // picture bar's cast, and a pane the agent has since switched away from.
    if (owner != input_ && owner != currentPane_)
        return;
    const QString path = PictureAt(owner, lastPointer_);
    if (path.isEmpty())
        return;
    // The format reported by the image reader decides what is offered: png only for a png; gif,
    // jpg and bmp for a gif; jpg and bmp for the rest, including files whose format can't be read.
    const QByteArray raw = QImageReader(path).format();
    QString extension = QStringLiteral(".jpg");
    QStringList filters{QStringLiteral("*.jpg"), QStringLiteral("*.bmp")};
    if (raw == "png") {
        extension = QStringLiteral(".png");
        filters = {QStringLiteral("*.png")};
    } else if (raw == "gif") {
        extension = QStringLiteral(".gif");
        filters.prepend(QStringLiteral("*.gif"));
    }
    const QString chosen = saveChooser_ ? saveChooser_(extension, filters)
                                        : QFileDialog::getSaveFileName(this, Text(ChatText::SavePicture),
                                                                       Text(ChatText::Untitled) + extension,
                                                                       filters.join(QStringLiteral(";;")));
    if (chosen.isEmpty())
        return;
    const QByteArray format = GetEncoderFormat(QStringLiteral(".") + GetFileExtension(QFileInfo(chosen).fileName()));
    // Qt's reader reports JPEG files as jpeg, so the name is shortened to jpg before it is
    // compared with the format of the chosen file name.
    const QByteArray rawFormat = raw == "jpeg" ? QByteArray("jpg") : raw;
    if (!format.isEmpty() && format == rawFormat) {
        QFile::remove(chosen);
        QFile::copy(path, chosen);
    } else {
        QImage(path).save(chosen, format.isEmpty() ? nullptr : format.constData());
    }
}

// Handles keys, pointer moves and menu requests for the input box and the visible pane; events
// from other panes pass through untouched. Returning true stops the edit from seeing the event.
bool CBaseWindow::eventFilter(QObject* watched, QEvent* event)
{
    QTextEdit* edit = nullptr;
    if (!input_)
        return QWidget::eventFilter(watched, event);  // still being built
    if (watched == input_ || watched == input_->viewport())
        edit = input_;
    else if (currentPane_ && watched == currentPane_->viewport())
        edit = currentPane_;
    if (!edit)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && watched == input_) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Ctrl+Enter sends, from either Enter key, and is swallowed so that no line break is
        // added. Enter alone falls through to the edit and starts a new line.
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            SendInput();
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            input_->insertPlainText(QGuiApplication::clipboard()->text());
            return true;
        }
    } else if (event->type() == QEvent::MouseMove) {
        // The move is not swallowed, so selecting text by dragging still works.
        UpdatePictureBar(edit, static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (event->type() == QEvent::ContextMenu) {
        const QPoint point = static_cast<QContextMenuEvent*>(event)->pos();
        // Swallowing the request keeps the edit's built-in menu from opening as well.
        BuildContextMenu(edit, point)->popup(edit->viewport()->mapToGlobal(point));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CBaseWindow::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the panes, the peer and the queued records stay for the session.
    event->ignore();
    hide();
}

// Escape is dropped without reaching the base class; other keys are handled as usual.
void CBaseWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(event);
}

// Remembers where inside the window the pointer was pressed. With the window at (400, 250) and a
// press at (500, 300) the offset is (100, 50); dragging to (520, 310) then moves the window to
// (420, 260). Presses that a child widget handles itself don't get here.
void CBaseWindow::mousePressEvent(QMouseEvent* event)
{
    dragFrom_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CBaseWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - dragFrom_);
}

}  // namespace parlone
