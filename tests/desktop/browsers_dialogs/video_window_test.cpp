// The video window against a test writer of the service's side: rings written as the service writes
// them, messages through the window channel or handed straight to the window.

#include "agent_windows_fixture.h"

#include "desktop/browsers_dialogs/video/COrvantelVideoStatic.h"
#include "desktop/browsers_dialogs/video/COrvantelVideoWnd.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "platform/window_channel.h"
#include "service/media/video/RenderExternalRenderer.h"

#include <QTest>

#include <vector>

using namespace agent_windows_test;

namespace {

// Plays the service's side of a video call against the window and checks geometry, pixels and the
// commands sent to the main window. Pictures travel through a shared memory ring, while small
// messages announce the ring, the picture size and each new frame. The first message set belongs
// to pane 0 and the second to pane 1. A picture has to be in the ring before its frame message is
// sent, and the ring has to exist before the open message names it.
constexpr platform::video_window_messages kFirst = platform::kLocalVideoMessages;
constexpr platform::video_window_messages kSecond = platform::kRemoteVideoMessages;

struct yuv {
    uint8_t y, u, v;
};
// These are pure red and blue in limited-range BT.601. For red, 1.164 * (81 - 16) + 1.596 * (240 -
// 128) gives about 254 for the red channel, while green and blue come out near 0.
constexpr yuv kRed{81, 90, 240};
constexpr yuv kBlue{41, 240, 110};

// An I420 picture: the left half one colour, the right half another.
std::vector<uint8_t> two_halves(int width, int height, yuv left, yuv right)
{
    // The colour planes have half the resolution, rounded up so that odd sizes keep their last
    // column and row. A 64 x 48 picture takes 3072 bytes for Y and 32 * 24 = 768 each for U and V,
    // 4608 in all, with the planes one after another.
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height + 2 * static_cast<size_t>(cw) * ch);
    uint8_t* u = picture.data() + static_cast<size_t>(width) * height;
    uint8_t* v = u + static_cast<size_t>(cw) * ch;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture[static_cast<size_t>(y) * width + x] = x < width / 2 ? left.y : right.y;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            u[y * cw + x] = x < cw / 2 ? left.u : right.u;
            v[y * cw + x] = x < cw / 2 ? left.v : right.v;
        }
    return picture;
}

// The service's renderer of one stream: its ring, written frame by frame.
struct test_writer {
    // The constructor can only use EXPECT, because a fatal assertion returns from its function and
    // does not compile in a constructor. In write() a fatal assertion leaves only write(), and the
    // test itself goes on.
    test_writer() { EXPECT_EQ(ring.Open(false, platform::kVideoRingSlots, platform::kVideoRingSlotSize, name), 0); }
    void write(const std::vector<uint8_t>& frame) { ASSERT_EQ(ring.Write(frame.data(), static_cast<int32_t>(frame.size())), static_cast<int32_t>(frame.size())); }
    std::string name = platform::CShareMemoryRing::unpredictable_name();
    platform::CShareMemoryRing ring;
};

// Conversion from YUV and scaling both round, so each channel may be off by up to 8.
bool near(QRgb pixel, int r, int g, int b)
{
    return std::abs(qRed(pixel) - r) <= 8 && std::abs(qGreen(pixel) - g) <= 8 && std::abs(qBlue(pixel) - b) <= 8;
}

class VideoWindow : public windows_fixture {
protected:
    void SetUp() override
    {
        windows_fixture::SetUp();
        wnd = std::make_unique<COrvantelVideoWnd>();
        // Commands are only recorded here. Nothing acts on them, so the window has to be judged by
        // what it asks for.
        wnd->SetMainFrame([this](int command) { commands.push_back(command); });
    }
    void send(uint32_t message, uint64_t wparam = 0, int64_t lparam = 0, const std::string& text = {})
    {
        // The return value is dropped; tests that care about a refusal call OnVideoMessage()
        // directly.
        wnd->OnVideoMessage(message, wparam, lparam, text);
    }
    std::unique_ptr<COrvantelVideoWnd> wnd;
    std::vector<int> commands;
};

}  // namespace

TEST_F(VideoWindow, GeometryFollowsTheStreamsAndTheirSizes)
{
    EXPECT_EQ(wnd->size(), QSize(450, 470));
    send(kFirst.stop);
    send(kSecond.stop);
    EXPECT_EQ(wnd->size(), QSize(450, 470));  // the layout runs at the next size or click
    send(kSecond.size, 640, 480);
    // The picture is scaled until width and height add up to 900: 640 * 900 / 1120 = 514 and 480 *
    // 900 / 1120 = 385, with the rest dropped. The strip at the top adds 20 to the height, which
    // makes 405.
    EXPECT_EQ(wnd->size(), QSize(514, 405));
    EXPECT_EQ(wnd->Pane(1)->geometry(), QRect(0, 20, 514, 385));
    send(kFirst.size, 320, 240);  // the small pane: a third of its own scaled size
    // 320 x 240 scales to the same 514 x 385, and a third of that is 171 x 128.
    EXPECT_EQ(wnd->Pane(0)->geometry(), QRect(0, 20, 171, 128));
    EXPECT_EQ(wnd->CloseButton()->geometry(), QRect(514 - 25, 1, 24, 20));
    // Events are processed before the check so that commands posted through the event loop have
    // arrived. Two streams lead to two commands.
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, (std::vector<int>{751, 751}));
}

TEST_F(VideoWindow, WithoutSizesAfterStartTheWindowIs300By620)
{
    send(kFirst.stop);
    send(kSecond.stop);
    wnd->Layout();
    EXPECT_EQ(wnd->size(), QSize(300, 620));
}

TEST_F(VideoWindow, RefusesEmptyOpensAndSizesAndNamesRingsByTheirNumbers)
{
    // A first value of 0 is refused with 1, and so is a size with either side at 0. The window
    // then keeps the size it had.
    EXPECT_EQ(wnd->OnVideoMessage(kFirst.open, 0, 1, {}), 1);
    EXPECT_FALSE(wnd->RingOpen(0));
    EXPECT_EQ(wnd->OnVideoMessage(kFirst.size, 0, 480, {}), 1);
    EXPECT_EQ(wnd->OnVideoMessage(kSecond.size, 640, 0, {}), 1);
    EXPECT_EQ(wnd->size(), QSize(450, 470));
    // Without a text the name is the first number, read as a signed 32-bit value, followed by the
    // second. 4000000000 - 4294967296 = -294967296, and the appended 1 makes the name -2949672961.
    // A text that is given replaces the numbers.
    EXPECT_EQ(COrvantelVideoWnd::RingName(4000000000u, 1, {}), "-2949672961");
    EXPECT_EQ(COrvantelVideoWnd::RingName(1234567, 1, {}), "12345671");
    EXPECT_EQ(COrvantelVideoWnd::RingName(1234567, 1, "orvantel_ring_ab1"), "orvantel_ring_ab1");
    // A ring nobody made stays closed.
    EXPECT_EQ(wnd->OnVideoMessage(kFirst.open, 1234567, 1, {}), 0);
    EXPECT_FALSE(wnd->RingOpen(0));
}

TEST_F(VideoWindow, ShowsBothPicturesWithTheirColoursAndSwapsOnAClick)
{
    test_writer first, second;
    send(kFirst.open, 1, 1, first.name);
    send(kSecond.open, 1, 0, second.name);
    ASSERT_TRUE(wnd->RingOpen(0) && wnd->RingOpen(1));
    // In spite of its name, stop does not end the stream here: the sizes and frames sent after it
    // still have to be shown.
    send(kFirst.stop);
    send(kSecond.stop);
    send(kFirst.size, 64, 48);
    send(kSecond.size, 320, 240);
    first.write(two_halves(64, 48, kRed, kBlue));
    second.write(two_halves(320, 240, kBlue, kRed));
    send(kFirst.frame, 1);
    send(kSecond.frame, 1);
    wnd->show();
    const QImage shown = screenshot(*wnd, "video_window_en");
    const QRect large = wnd->Pane(1)->geometry(), small = wnd->Pane(0)->geometry();
    // The large pane is probed near its bottom because the small pane covers its upper left
    // corner. The small picture has its colours the other way round, so mixed-up streams would be
    // noticed.
    EXPECT_TRUE(near(shown.pixel(large.right() - 10, large.bottom() - 10), 255, 0, 0));  // right half of the far end
    EXPECT_TRUE(near(shown.pixel(large.center().x() - 40, large.bottom() - 10), 0, 0, 255));
    EXPECT_TRUE(near(shown.pixel(small.left() + 5, small.top() + 5), 255, 0, 0));
    EXPECT_TRUE(near(shown.pixel(small.right() - 5, small.top() + 5), 0, 0, 255));

    QTest::mouseClick(wnd->Pane(1), Qt::LeftButton);  // the large pane: nothing changes
    EXPECT_FALSE(wnd->Swapped());
    // Only a click on the small pane swaps. After it pane 0 is the large one, so the click that
    // swaps back goes to pane 1.
    QTest::mouseClick(wnd->Pane(0), Qt::LeftButton);
    EXPECT_TRUE(wnd->Swapped());
    EXPECT_EQ(wnd->size(), QSize(514, 405));  // 64 x 48 scaled to the same sum
    EXPECT_GT(wnd->Pane(0)->width(), wnd->Pane(1)->width());
    QTest::mouseClick(wnd->Pane(1), Qt::LeftButton);
    EXPECT_FALSE(wnd->Swapped());
}

TEST_F(VideoWindow, APictureLargerThanTheBuffersIsRefusedAndNotDrawn)
{
    test_writer first;
    send(kFirst.open, 1, 1, first.name);
    send(kFirst.stop);
    // The ring itself accepts this picture of 1382400 bytes, as write() asserts below, so the
    // refusal comes from the window's own limit.
    EXPECT_EQ(wnd->OnVideoMessage(kFirst.size, 1280, 720, {}), 1);
    first.write(two_halves(1280, 720, kRed, kRed));
    send(kFirst.frame, 1);
    EXPECT_FALSE(wnd->Pane(0)->HasFrame());
    // The ring was drained: a picture that fits comes through next.
    EXPECT_EQ(wnd->OnVideoMessage(kFirst.size, 1024, 768, {}), 0);
    first.write(two_halves(1024, 768, kRed, kRed));
    send(kFirst.frame, 2);
    EXPECT_TRUE(wnd->Pane(0)->HasFrame());
    // At 210000 bytes this picture is far smaller than the accepted 1024 x 768, so a limit on the
    // total alone would let it through; the length of a side has to count as well.
    EXPECT_EQ(wnd->OnVideoMessage(kFirst.size, 70000, 2, {}), 1);
}

TEST_F(VideoWindow, CloseHidesThroughTheMainWindowAndKeysDoNotCloseIt)
{
    wnd->show();
    // Escape and Return close or accept an ordinary dialog; this window has to stay.
    QTest::keyClick(wnd.get(), Qt::Key_Escape);
    QTest::keyClick(wnd.get(), Qt::Key_Return);
    EXPECT_TRUE(wnd->isVisible());
    QTest::mouseClick(wnd->CloseButton(), Qt::LeftButton);
    // The button only sends the command and leaves the hiding to the main window. A close message
    // from the service leads to the same command.
    EXPECT_EQ(commands, std::vector<int>{1080});
    send(kSecond.close);
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, (std::vector<int>{1080, 1080}));
}

TEST_F(VideoWindow, TakesTheServicesMessagesFromTheWindowChannel)
{
    // Listening comes first, so that the messages posted to the window's name have a receiver.
    ASSERT_TRUE(wnd->Listen());
    test_writer second;
    using platform::window_channel;
    ASSERT_TRUE(window_channel::post(platform::kVideoWindowName, {kSecond.open, 7, 0, second.name}));
    ASSERT_TRUE(window_channel::post(platform::kVideoWindowName, {kSecond.stop, 0, 0, {}}));
    ASSERT_TRUE(window_channel::post(platform::kVideoWindowName, {kSecond.size, 640, 480, {}}));
    second.write(two_halves(640, 480, kBlue, kBlue));
    ASSERT_TRUE(window_channel::post(platform::kVideoWindowName, {kSecond.frame, 1, 0, {}}));
    // Messages from the channel need the event loop, which qWait() runs. The loop gives up after
    // about 2 seconds, and the check below then fails.
    for (int i = 0; i < 200 && !wnd->Pane(1)->HasFrame(); ++i) QTest::qWait(10);
    EXPECT_TRUE(wnd->Pane(1)->HasFrame());
    EXPECT_EQ(wnd->size(), QSize(514, 405));
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, std::vector<int>{751});
}

TEST_F(VideoWindow, TheServicesRenderersShowBothPicturesOfACall)
{
    ASSERT_TRUE(wnd->Listen());
    // The service's real renderers take the place of the test writer: they make their own rings
    // and post their own messages. The one built with true has to end up in pane 0, the other in
    // pane 1.
    quorvex::RenderExternalRenderer local(true), remote(false);
    local.set_enabled(true);
    remote.set_enabled(true);
    local.FrameSizeChange(320, 240, 1);
    remote.FrameSizeChange(640, 480, 1);
    std::vector<uint8_t> camera = two_halves(320, 240, kRed, kBlue), far_end = two_halves(640, 480, kBlue, kRed);
    local.DeliverFrame(camera.data(), camera.size(), 0, 0, 0, nullptr);
    remote.DeliverFrame(far_end.data(), far_end.size(), 0, 0, 0, nullptr);
    for (int i = 0; i < 300 && !(wnd->Pane(0)->HasFrame() && wnd->Pane(1)->HasFrame()); ++i) QTest::qWait(10);
    ASSERT_TRUE(wnd->Pane(0)->HasFrame() && wnd->Pane(1)->HasFrame());
    wnd->show();
    const QImage shown = screenshot(*wnd, "video_window_call_en");
    const QRect large = wnd->Pane(1)->geometry(), small = wnd->Pane(0)->geometry();
    EXPECT_TRUE(near(shown.pixel(large.right() - 10, large.bottom() - 10), 255, 0, 0));
    EXPECT_TRUE(near(shown.pixel(small.left() + 5, small.top() + 5), 255, 0, 0));
    EXPECT_TRUE(near(shown.pixel(small.right() - 5, small.top() + 5), 0, 0, 255));
}

// Without pictures the window says there is no video, and its title is the language's, in both.
TEST_F(VideoWindow, EmptyInBothLanguages)
{
    for (const auto& [package, suffix] : {std::pair{ResourceLoader::kEnglishPackage, "en"},
                                          std::pair{ResourceLoader::kChinesePackage, "zh"}}) {
        // The language is chosen before a new window is built, because the fixture's own window
        // was already created in SetUp().
        use_language(package);
        COrvantelVideoWnd empty;
        empty.show();
        const QImage shown = screenshot(empty, std::string("video_window_empty_") + suffix);
        EXPECT_EQ(empty.windowTitle().toStdString(), GetDesktopString("COrvantelVideoWnd", "STRING_TITLE"));
        // The name used by the channel must not show up as the title.
        EXPECT_NE(empty.windowTitle(), platform::kVideoWindowName);
        // The window has no frame: its strip shows the title, light on the dark strip.
        int light = 0;
        for (int x = 6; x < 60; ++x)
            for (int y = 2; y < 18; ++y) light += qGray(shown.pixel(x, y)) > 160;
        // The probed area has 54 * 16 = 864 pixels, so more than 10 light ones means that
        // something is written there without fixing a font.
        EXPECT_GT(light, 10) << suffix;
        // A caption or an image is enough; the button fails only when it has neither.
        EXPECT_FALSE(empty.CloseButton()->text().isEmpty() && empty.CloseButton()->CurrentImage().isNull());
        // The words in the middle of the large pane: dark pixels on its light ground.
        const QRect a = empty.Pane(0)->geometry(), b = empty.Pane(1)->geometry();
        const QRect large = a.width() > b.width() ? a : b;
        // A field of 60 x 16 pixels around the centre of the wider pane, in window coordinates.
        // The bounds are inclusive because bottom() and right() of a QRect name the last pixel
        // inside.
        const QRect middle = QRect(QPoint(0, 0), QSize(60, 16)).translated(large.center() - QPoint(30, 8));
        int dark = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x) dark += qGray(shown.pixel(x, y)) < 128;
        EXPECT_GT(dark, 10) << suffix;
    }
}
