#pragma once
// The video window: the pictures of a video call, one stream large and the other a third of that size
// over its top-left corner, in a borderless window the agent drags by its body. The service tells it,
// through the window channel "orvantel_video_gui", which shared-memory ring holds each stream's frames,
// their size, and when a stream starts, closes or has new frames; the window reads the rings, converts
// the frames and paints them, and asks the main window to show (751) or hide (1080) it.
//
// Only pictures that fit the fixed frame and image buffers are shown: a larger (or odd-sized beyond the
// buffers) size is refused and the stream's pane stays blank until a size that fits.

#include "platform/share_memory_ring.h"
#include "platform/video_window_messages.h"

#include <QDialog>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class window_channel;
}
class COrvantelVideoStatic;
class CXPBitmapButton;
class QLabel;

class COrvantelVideoWnd : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 295;
    static constexpr int kShowCommand = 751;
    static constexpr int kHideCommand = 1080;
    static constexpr int kImageBufferBytes = 2359296;  // one 24-bit picture of up to 786,432 pixels

    // The main window's command handler; without one the window asks nothing of a main window.
    using main_frame_command = std::function<void(int command)>;

    explicit COrvantelVideoWnd(QWidget* parent = nullptr);
    ~COrvantelVideoWnd() override;

    void SetMainFrame(main_frame_command command) { main_frame_ = std::move(command); }
    // Starts taking the service's messages from the window channel; false when its socket cannot be made.
    bool Listen();

    // One of the ten messages, as the channel delivers it; 1 for a refused open or size, else 0.
    int OnVideoMessage(uint32_t message, uint64_t wparam, int64_t lparam, const std::string& text);
    // The ring's name: the text the service sent with it, else wParam as a signed 32-bit number and
    // lParam, both in decimal, side by side.
    static std::string RingName(uint64_t wparam, int64_t lparam, const std::string& text);

    COrvantelVideoStatic* Pane(int stream) const { return streams_[stream].pane; }
    bool Swapped() const { return swapped_; }
    bool RingOpen(int stream) const { return streams_[stream].ring->is_open(); }
    CXPBitmapButton* CloseButton() const { return close_; }

public slots:
    void Layout();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}  // Escape does not close the window
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct stream {
        COrvantelVideoStatic* pane = nullptr;
        std::unique_ptr<platform::CShareMemoryRing> ring;
        std::vector<uint8_t> frame;
        std::vector<uint8_t> image;
        uint16_t width = 1, height = 1;
    };

    void start(int s);
    void close_stream(int s);
    int resize_stream(int s, uint64_t width, uint64_t height);
    void take_frames(int s);
    void post_to_main_frame(int command);
    void receive_loop();

    std::array<stream, 2> streams_;
    bool swapped_ = false;
    QLabel* title_ = nullptr;  // the window's title in its strip (the window has no frame of its own)
    CXPBitmapButton* close_ = nullptr;
    QWidget* restore_ = nullptr;  // button 1050, hidden
    main_frame_command main_frame_;
    QPoint drag_from_;

    std::unique_ptr<platform::window_channel> channel_;
    std::atomic<bool> stopping_{false};
    std::thread receiver_;
};
