/*
 * Shows the two streams of a video call, driven by messages. A receiver thread takes each message
 * from the channel and queues it to the window's thread, where OnVideoMessage finds the stream and
 * opens its ring, sets its size, blanks it or reads its frames. Frames pass from the ring into the
 * stream's frame buffer; the pane converts them into the image buffer and paints them. Layout()
 * derives the window's geometry from the stream sizes and the swapped flag.
 */
#include "desktop/browsers_dialogs/video/COrvantelVideoWnd.h"

#include "desktop/browsers_dialogs/video/COrvantelVideoStatic.h"
#include "desktop/browsers_dialogs/video/i420_to_bgr24.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/ResourceLoader.h"
#include "platform/window_channel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr const char* kSection = "COrvantelVideoWnd";
constexpr const char* kSkinFolder = "COrvantelVideoWnd";
constexpr int kStripHeight = 20;
constexpr double kScaleSum = 900.0;
constexpr int kNoPictureWidth = 300, kNoPictureHeight = 620;
constexpr int kMinWidth = 130, kMinHeight = 26;
constexpr int kButtonWidth = 24, kButtonHeight = 20;
const QColor kStripColour(0x1E, 0x2A, 0x38);
constexpr int kReceiveWaitMs = 100;  // how soon the receiver notices the window closing
// The index is the stream number used throughout: 0 for the local messages, 1 for the remote ones.
const platform::video_window_messages* const kMessages[2] = {&platform::kLocalVideoMessages,
                                                             &platform::kRemoteVideoMessages};

QImage skin(const char* name)
{
    const QImage* found = ResourceLoader::GetInstance().GetBitmap(kSkinFolder, name);
    return found ? *found : QImage();
}

// The pane's rectangle below the title strip: the picture scaled so that width + height is 900, or a
// third of that for the small pane; each edge truncated toward zero.
QRect pane_rect(uint16_t width, uint16_t height, double part)
{
    // For 640x480 the scale is 900 / 1120, about 0.804: right is 514 and bottom 405, so the large
    // pane is 514 by 385; at a third it is 171 by 128. The second corner is one less because QRect
    // counts it as inside. A zero size skips the division and gives an empty rectangle.
    const double scale = width && height ? kScaleSum / (width + height) : 1.0;
    const int right = static_cast<int>(width * scale * part);
    const int bottom = static_cast<int>(height * scale * part + kStripHeight);
    return QRect(QPoint(0, kStripHeight), QPoint(right - 1, bottom - 1));
}

QPushButton* hidden_button(QWidget* parent, const char* id, const char* caption, bool enabled)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(id);
    button->setEnabled(enabled);
    button->hide();
    return button;
}

}  // namespace

COrvantelVideoWnd::COrvantelVideoWnd(QWidget* parent) : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QString::number(kTemplate));
    setWindowTitle(QString::fromStdString(GetDesktopString(kSection, "STRING_TITLE")));
    setMinimumSize(kMinWidth, kMinHeight);
    QPalette band = palette();  // the title strip above the panes
    band.setColor(QPalette::Window, kStripColour);
    setPalette(band);
    setAutoFillBackground(true);
    for (int s = 0; s < 2; ++s) {
        stream& st = streams_[s];
        st.pane = new COrvantelVideoStatic(this);
        st.pane->setObjectName(s == 0 ? "1040" : "1041");
        st.pane->SetRole(s == 0 ? 1 : 0);
        st.pane->SetBlankText(QString::fromStdString(GetDesktopString(kSection, "STRING_NO_VIDEO")));
        st.ring = std::make_unique<platform::CShareMemoryRing>();
        // Both buffers get their full size here and are not resized later, so the pointers handed
        // to the pane stay valid and resize_stream can take size() as the limit.
        st.frame.assign(platform::kVideoRingSlotSize, 0);
        st.image.assign(kImageBufferBytes, 0);
    }
    // Stream 0 starts as the small pane. A click has an effect on whichever pane is small at the
    // time, and swaps the two.
    connect(streams_[0].pane, &COrvantelVideoStatic::clicked, this, [this] {
        if (swapped_) return;
        swapped_ = true;
        Layout();
    });
    connect(streams_[1].pane, &COrvantelVideoStatic::clicked, this, [this] {
        if (!swapped_) return;
        swapped_ = false;
        Layout();
    });
    title_ = new QLabel(windowTitle(), this);
    QPalette white_text = title_->palette();
    white_text.setColor(QPalette::WindowText, Qt::white);
    title_->setPalette(white_text);
    close_ = new CXPBitmapButton(this);
    close_->setObjectName("1051");
    close_->SetBkColor(kStripColour);
    close_->SetCaptionColor(Qt::white);
    close_->SetBitmaps(skin("关闭.bmp"), skin("关闭_hover.bmp"), skin("关闭_pressed.bmp"));
    if (close_->CurrentImage().isNull()) close_->setText("X");
    close_->setToolTip(QString::fromStdString(GetDesktopString(kSection, "STRING_CLOSE")));
    connect(close_, &QPushButton::clicked, this, [this] {
        if (main_frame_) main_frame_(kHideCommand);
    });
    restore_ = hidden_button(this, "1050", "--", true);
    hidden_button(this, "1047", "", false);
    hidden_button(this, "1049", "", false);
    // Until a size arrives both streams count as 1x1, which gives a large pane of 450 by 450 and a
    // window of 450 by 470.
    Layout();
}

COrvantelVideoWnd::~COrvantelVideoWnd()
{
    // The thread uses channel_ and this object, so it has to end before the members are destroyed.
    // It sees the flag once its current receive returns.
    stopping_ = true;
    if (receiver_.joinable()) receiver_.join();
}

bool COrvantelVideoWnd::Listen()
{
    if (channel_) return true;
    channel_ = platform::window_channel::open(platform::kVideoWindowName);
    if (!channel_) return false;
    receiver_ = std::thread([this] { receive_loop(); });
    return true;
}

// The channel's thread only hands each message to the window's thread.
void COrvantelVideoWnd::receive_loop()
{
    while (!stopping_) {
        std::optional<platform::channel_message> m = channel_->receive(kReceiveWaitMs);
        if (!m) continue;
        // Widgets may be touched only on the window's thread, so the message moves into the lambda
        // and is handled there; queued calls keep the order of arrival.
        QMetaObject::invokeMethod(
            this, [this, m = std::move(*m)] { OnVideoMessage(m.message, m.wparam, m.lparam, m.text); },
            Qt::QueuedConnection);
    }
}

std::string COrvantelVideoWnd::RingName(uint64_t wparam, int64_t lparam, const std::string& text)
{
    if (!text.empty()) return text;
    // wparam 0xFFFFFFFF and lparam 12 give "-1" and "12", hence "-112".
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(wparam))) + std::to_string(lparam);
}

int COrvantelVideoWnd::OnVideoMessage(uint32_t message, uint64_t wparam, int64_t lparam, const std::string& text)
{
    for (int s = 0; s < 2; ++s) {
        const platform::video_window_messages& m = *kMessages[s];
        if (message == m.open) {
            if (wparam == 0) return 1;
            streams_[s].ring->Close();
            streams_[s].ring->Open(true, platform::kVideoRingSlots, platform::kVideoRingSlotSize,
                                   RingName(wparam, lparam, text));
            return 0;
        }
        if (message == m.size) return resize_stream(s, wparam, static_cast<uint64_t>(lparam));
        // This message runs start(), which blanks the pane and asks for the window to be shown.
        if (message == m.stop) {
            start(s);
            return 0;
        }
        if (message == m.close) {
            close_stream(s);
            return 0;
        }
        if (message == m.frame) {
            take_frames(s);
            return 0;
        }
    }
    return 0;
}

int COrvantelVideoWnd::resize_stream(int s, uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0) return 1;
    stream& st = streams_[s];
    // The 16-bit checks come first, so the casts to int cannot cut off a huge value. 1024x768
    // needs 1024 * 768 * 3 = 2,359,296 bytes and fills the image buffer exactly; 1025x768 is
    // refused.
    const bool fits = width <= UINT16_MAX && height <= UINT16_MAX &&
                      Bgr24Bytes(static_cast<int>(width), static_cast<int>(height)) <= st.image.size() &&
                      I420Bytes(static_cast<int>(width), static_cast<int>(height)) <= st.frame.size();
    if (!fits) {
        // The fixed buffers cannot take it: the pane stays blank and the stream's frames are passed over.
        WriteGuiLog("video picture " + std::to_string(width) + "x" + std::to_string(height) + " is too large to show");
        st.width = st.height = 0;
        st.pane->SetFrame(false, nullptr, nullptr, 0, 0);
        Layout();
        return 1;
    }
    st.width = static_cast<uint16_t>(width);
    st.height = static_cast<uint16_t>(height);
    Layout();
    return 0;
}

void COrvantelVideoWnd::start(int s)
{
    streams_[s].pane->SetFrame(false, nullptr, nullptr, 0, 0);
    // With the size at zero, take_frames drops frames until the next size message. A start of
    // stream 0 also makes it the small pane again.
    streams_[s].width = streams_[s].height = 0;
    if (s == 0) swapped_ = false;
    post_to_main_frame(kShowCommand);
}

void COrvantelVideoWnd::close_stream(int s)
{
    streams_[s].pane->SetFrame(false, nullptr, nullptr, 0, 0);
    streams_[s].width = streams_[s].height = 0;
    post_to_main_frame(kHideCommand);
}

void COrvantelVideoWnd::take_frames(int s)
{
    stream& st = streams_[s];
    // Drains the ring until Read answers a negative number. Frames are read even without a size,
    // so that old ones do not wait in the ring and show up later.
    while (st.ring->Read(st.frame.data(), static_cast<int32_t>(st.frame.size())) >= 0) {
        if (st.width && st.height) st.pane->SetFrame(true, st.frame.data(), st.image.data(), st.width, st.height);
    }
}

void COrvantelVideoWnd::post_to_main_frame(int command)
{
    if (!main_frame_) return;
    // Queued, so the command runs after the current message is done; the handler is tested again
    // because it may have been replaced by then.
    QMetaObject::invokeMethod(this, [this, command] { if (main_frame_) main_frame_(command); }, Qt::QueuedConnection);
}

void COrvantelVideoWnd::Layout()
{
    COrvantelVideoStatic* large = swapped_ ? streams_[0].pane : streams_[1].pane;
    COrvantelVideoStatic* small = swapped_ ? streams_[1].pane : streams_[0].pane;
    const stream& big = swapped_ ? streams_[0] : streams_[1];
    const stream& little = swapped_ ? streams_[1] : streams_[0];
    large->show();
    small->show();
    const QRect large_rect = pane_rect(big.width, big.height, 1.0);
    const QRect small_rect = pane_rect(little.width, little.height, 1.0 / 3);
    // The window is sized first because the title and the buttons below are placed by width().
    if (big.width && big.height)
        resize(large_rect.width(), large_rect.height() + kStripHeight);
    else
        resize(kNoPictureWidth, kNoPictureHeight);
    small->raise();
    large->setGeometry(large_rect);
    small->setGeometry(small_rect);
    title_->setGeometry(6, 0, std::max(0, width() - 60), kStripHeight);
    close_->setGeometry(width() - 25, 1, kButtonWidth, kButtonHeight);
    close_->raise();
    restore_->setGeometry(width() - 50, 1, kButtonWidth, kButtonHeight);
    restore_->raise();
}

void COrvantelVideoWnd::keyPressEvent(QKeyEvent* event)
{
    // QDialog would press the default button on Enter and reject on Escape; both stop here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

// The window is dragged by its body.
void COrvantelVideoWnd::mousePressEvent(QMouseEvent* event)
{
    // The pointer's offset from the window's corner. Pressed at (500, 300) with the corner at
    // (400, 250) it is (100, 50), so a move to (520, 310) puts the corner at (420, 260).
    drag_from_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void COrvantelVideoWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - drag_from_);
    QDialog::mouseMoveEvent(event);
}
