// The chat windows offscreen: coding and splitting what the agent composes, sending with outcomes,
// received texts, faces and pictures, history at the top, panes per peer, the notification
// window's rows, badge and geometry, the face picker, the picture bar, menus and keys. Every window
// is photographed in both languages.

#include "chat/ManageChatWindow.h"
#include "chat/ChatSettings.h"
#include "chat/ChatUtils.h"
#include "chat/windows/CFaceSelDlg.h"
#include "chat/windows/CMessageNotifyWindow.h"
#include "chat/windows/CPicBarDlg.h"
#include "chat/windows/CWorkMateWindow.h"
#include "chat/windows/ChatTexts.h"
#include "chat/windows/MessagePictures.h"
#include "chat/windows/MessageCodes.h"
#include "chat_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace parlone {
namespace {

// Runs the chat windows offscreen and checks them through what they send and what they show. The
// fixture catches each outgoing request in a list, and the tests play the service by posting
// records back, pumping the event loop and then reading panes, rows and badges. Outcomes quote the
// ticket of a caught request, which links the sending half to the receiving half. One QApplication
// serves every test, so App() has to run before a test creates a widget. The later tests cover the
// notification window, the manager that routes serialized records to windows, and a screenshot
// pass in each language.
QApplication& App()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static rather than locals of the call.
    static int argc = 1;
    static char name[] = "chat_tests";
    static char* argv[] = {name, nullptr};
    // The initialiser runs once, on the first call. The documents folder is set before the
    // application and any window exist, so data files land in a temporary folder. The application
    // is never deleted.
    static QApplication* app = [] {
        setenv("ORVANTEL_COMMON_DOCUMENTS", parlone_test::TempFolder("windows").c_str(), 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Handling one event can post another, which a single pass may leave in the queue; five passes let
// such short chains finish before a test looks at the result.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The language in force picks the subfolder, so the same name can be saved once per language
// without one picture overwriting the other.
void Shot(QWidget* widget, const QString& name)
{
    const QString folder = QStringLiteral(CHAT_SCREENSHOTS) + (EnglishTexts() ? "/en" : "/zh");
    QDir().mkpath(folder);
    widget->grab().save(folder + "/" + name + ".png");
}

// The folder is named after the picture as well, so a test can tell its files apart by name. The
// returned path is the one that picture codes carry.
std::string PicturePath(const QString& name, int w, int h, QColor color)
{
    const std::string path = parlone_test::TempFolder("pic_" + name.toStdString()) + "/" + name.toStdString() + ".png";
    std::ofstream(path, std::ios::binary) << parlone_test::PngBytes(w, h, color);
    return path;
}

// Each picture takes one character in the document, and neighbours with an equal format share a
// fragment. Adding the fragment's length counts the same face inserted twice as 2, where counting
// fragments would give 1.
int ImagesIn(QTextEdit* edit)
{
    int count = 0;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            count += it.fragment().charFormat().isImageFormat() ? it.fragment().length() : 0;
    }
    return count;
}

// Only exact matches count, so blended or smoothed pixels are left out. A result of 0 therefore
// means that no pixel has the pure colour, not that no similar shade is there.
int PixelsOf(QWidget* widget, QColor color)
{
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == color.rgb() ? 1 : 0;
    }
    return count;
}

// One request as the window handed it to its handler. The ticket is what an outcome record must
// quote to reach the message it belongs to.
struct Call {
    int kind;
    QString peer;
    QString content;
    int ticket;
};

class ChatWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        window_ = std::make_unique<CWorkMateWindow>();
        window_->SetRequestHandler([this](int kind, const QString& peer, const QString& content, int ticket) {
            calls_.push_back({kind, peer, content, ticket});
            return kind == 1 || kind == 2 ? 1 : 0;
        });
        // Every test starts with this peer's pane as the current one, and Record() names the same
        // peer as current, so a delivered record does not move the window elsewhere.
        window_->SwitchConversation("M_1002");
    }

    // The sender varies but the current peer stays M_1002, which lets a test deliver a text from
    // someone else without switching. The fixed time makes the header line predictable.
    ChatApiRecord Record(int kind, const std::string& from, std::vector<std::string> items, bool history = false)
    {
        ChatApiRecord record;
        record.kind = kind;
        record.identifier = from;
        record.items = std::move(items);
        record.history = history;
        record.current = "M_1002";
        record.time = "2026/1/2 3:4:5";
        return record;
    }

    // The event loop runs before returning, so work that the window queues for the record is done
    // when the next check reads the pane.
    void Deliver(const ChatApiRecord& record)
    {
        window_->PostRecord(record);
        Settle();
    }

    std::unique_ptr<CBaseWindow> window_;
    std::vector<Call> calls_;
};

TEST(MessageCodes, SplittingAndSegmentKinds)
{
    App();
    CWorkMateWindow window;  // unpacks the faces beside the library
    const FaceList& faces = window.faces();
    ASSERT_FALSE(faces.faces.empty());
    // Each row gives the coded input, the expected parts and the kind of each part. Pictures are
    // gathered into one part that goes first, and the remaining text follows even when empty,
    // hence the kinds 2 and 0 for a lone picture. Kind 1 is text and 4 is the /s code. Slashes are
    // read in pairs from the left: in "a///c[" the first two are a typed slash and the third
    // starts the code, leaving "a//" as text.
    struct Case {
        QString coded;
        QStringList parts;
        std::vector<int> kinds;
    } cases[] = {
        {"/c[\"/p/a.png\"]", {"/c[\"/p/a.png\"]", ""}, {2, 0}},
        {"a//b/f[\"026\"]!", {"a//b[微笑]!"}, {1}},
        {"x/c[\"1\"]y/c[\"2\"]", {"/c[\"1\"]/c[\"2\"]", "xy"}, {2, 1}},
        {"see /f[\"999\"] and]", {"see /f[\"999\"] and]"}, {1}},  // names no face: sent as typed
        {"/s[\"3\"]", {"/s[\"3\"]"}, {4}},
        // Typed text comes with its slashes doubled: a typed code or address stays text.
        {"//c[\"//etc//passwd\"]", {"//c[\"//etc//passwd\"]"}, {1}},
        {"http:////x.test//c?a=[1] ok", {"http:////x.test//c?a=[1] ok"}, {1}},
        {"//f[\"026\"]", {"//f[\"026\"]"}, {1}},
        {"a///c[\"/p/a.png\"]", {"/c[\"/p/a.png\"]", "a//"}, {2, 1}},  // a typed "/" before a picture
        {"/c[\"/p/shot[1].png\"]x", {"/c[\"/p/shot[1].png\"]", "x"}, {2, 1}},
    };
    for (const Case& c : cases) {
        const QStringList parts = SplitForSending(c.coded, faces);
        EXPECT_EQ(parts, c.parts) << c.coded.toStdString();
        std::vector<int> kinds;
        for (const QString& part : parts)
            kinds.push_back(GetSegmentKind(part));
        EXPECT_EQ(kinds, c.kinds) << c.coded.toStdString();
    }
    // A tip that names a face becomes a code with the plain number, 26 here, while the code read
    // back from the input box is padded to 026. Brackets that match no tip stay as they are.
    EXPECT_EQ(TipsToFaceCodes("a[微笑]b[not a face]", faces), "a/f[\"26\"]b[not a face]");
}

TEST(Faces, TheShippedSetHasThirtyOneFacesWithoutTwentyNine)
{
    App();
    CWorkMateWindow window;  // unpacks the archive beside the library
    const FaceList& faces = window.faces();
    // The numbering has a gap, so a face must be looked up by id or tip and not by its position in
    // the list.
    ASSERT_EQ(faces.faces.size(), 31u);
    EXPECT_EQ(faces.ById(29), nullptr);
    EXPECT_EQ(faces.ByTip("[微笑]")->index, 26);
    EXPECT_EQ(faces.rows, 8);
    EXPECT_EQ(faces.columns, 15);
    for (const FaceItem& face : faces.faces) {
        EXPECT_EQ(face.id, face.index);
        EXPECT_FALSE(QImage(face.file).isNull()) << face.file.toStdString();
    }

    const std::string folder = parlone_test::TempFolder("faces");
    // A small configuration with awkward entries: a shared tip, a file name without digits, an id
    // that is no number and an empty file.
    std::ofstream(folder + "/FaceConfig.xml")
        << R"(<faceconfig row="2" col="3"><face id="1" tip="[a]" file="x/12.gif"/><face id="2" tip="[a]" file="y/ab.png"/>)"
        << R"(<face id="q" tip="[b]" file=""/></faceconfig>)";
    FaceList list;
    ASSERT_TRUE(ParseFaceConfig(QString::fromStdString(folder + "/FaceConfig.xml"), "/base/", list));
    // The index comes from the file's base name: "x/12.gif" gives 12 although the id is 1, "ab"
    // gives -1, and an empty file gives 0. An id that is not a number reads as 0.
    EXPECT_EQ(list.faces[0].index, 12);
    EXPECT_EQ(list.faces[1].index, -1);
    EXPECT_EQ(list.faces[2].index, 0);
    EXPECT_EQ(list.faces[2].id, 0);
    EXPECT_EQ(list.ByTip("[a]")->id, 2);  // the later face takes a shared tip
    EXPECT_EQ(list.faces[0].file, "/base/x/12.gif");
}

TEST_F(ChatWindowTest, ComposedInputIsCodedSplitAndShownOnceAccepted)
{
    const QString picture = QString::fromStdString(PicturePath("sent", 30, 20, Qt::green));
    ASSERT_TRUE(window_->InsertPicture(picture));
    window_->input()->insertPlainText("a/b ");
    ASSERT_TRUE(window_->InsertFace("26"));
    // The typed slash is doubled, while the slashes inside the inserted picture's path stay
    // single. That difference is how a real code is later told from typed text.
    EXPECT_EQ(window_->RichEditToCodedText(), "/c[\"" + picture + "\"]a//b /f[\"026\"]");

    window_->SendInput();
    // One message leaves as two requests, the picture first and the text second, and the face
    // travels as its tip instead of its code.
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0].kind, 2);
    EXPECT_EQ(calls_[0].content, "/c[\"" + picture + "\"]");
    EXPECT_EQ(calls_[1].kind, 1);
    EXPECT_EQ(calls_[1].content, "a//b [微笑]");
    EXPECT_EQ(calls_[1].peer, "M_1002");
    EXPECT_TRUE(window_->input()->toPlainText().isEmpty());
    EXPECT_TRUE(window_->currentPane()->toPlainText().isEmpty()) << "not shown before the service took it";

    // The message has two parts, so it takes two accepted records quoting the first call's ticket.
    // After the first one the pane is still empty; the second one shows text, picture and face
    // together, which makes 2 images.
    ChatApiRecord accepted = Record(kKindSendAccepted, "M_1002", {std::to_string(calls_[0].ticket)});
    Deliver(accepted);
    EXPECT_TRUE(window_->currentPane()->toPlainText().isEmpty());
    Deliver(accepted);
    EXPECT_TRUE(window_->currentPane()->toPlainText().contains("a/b "));
    EXPECT_EQ(ImagesIn(window_->currentPane()), 2);
    Deliver(accepted);  // a repeated outcome changes nothing
    EXPECT_EQ(ImagesIn(window_->currentPane()), 2);

    window_->input()->insertPlainText("lost");
    window_->SendInput();
    // A failed message is not dropped: it appears in the history with the not-sent note after its
    // text, so the agent can see what did not go out.
    Deliver(Record(kKindSendFailed, "M_1002", {std::to_string(calls_.back().ticket)}));
    EXPECT_TRUE(window_->currentPane()->toPlainText().contains("lost " + Text(ChatText::NotSent)));
    Shot(window_.get(), "chat_window_sent");
}

TEST_F(ChatWindowTest, TypedPictureCodesAndAddressesAreSentAsTypedInsertedPicturesUpload)
{
    const QString picture = QString::fromStdString(PicturePath("typed", 30, 20, Qt::red));
    // The typed text names a picture file that exists, so only the way it was entered can keep it
    // from being uploaded. A single request of kind 1 shows that it was taken as text.
    const QString typed = "ref /c[\"" + picture + "\"] at http://x.test/c?a=[1]";
    window_->input()->insertPlainText(typed);
    window_->SendInput();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].kind, 1);
    // DoubleSlashes changes its argument in place, hence the copy; the undoubled original is still
    // needed to compare with the pane.
    QString doubled = typed;
    DoubleSlashes(doubled);
    EXPECT_EQ(calls_[0].content, doubled);
    Deliver(Record(kKindSendAccepted, "M_1002", {std::to_string(calls_[0].ticket)}));
    EXPECT_TRUE(window_->currentPane()->toPlainText().contains(typed));
    EXPECT_EQ(ImagesIn(window_->currentPane()), 0);

    calls_.clear();
    // A typed slash directly before a real picture gives three slashes in a row, the case where
    // pairing from the wrong end would lose the picture or the slash.
    window_->input()->insertPlainText("a/");
    ASSERT_TRUE(window_->InsertPicture(picture));
    window_->SendInput();
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0].kind, 2);
    EXPECT_EQ(calls_[0].content, "/c[\"" + picture + "\"]");
    EXPECT_EQ(calls_[1].content, "a//");
}

TEST_F(ChatWindowTest, TooLongTextIsRefusedAndKept)
{
    // The refusal happens before any request is made. The input keeps all 9000 characters so that
    // the agent can shorten them, and the reason is written into the pane.
    window_->input()->setPlainText(QString(9000, 'x'));
    window_->SendInput();
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(window_->input()->toPlainText().size(), 9000);
    EXPECT_TRUE(window_->currentPane()->toPlainText().contains(Text(ChatText::TooLong)));
}

TEST_F(ChatWindowTest, ReceivedTextsFacesAndPicturesAndHistoryAtTheTop)
{
    // One text covers three rules: a known tip becomes an image, an unknown one stays in brackets,
    // and a doubled slash becomes single again.
    Deliver(Record(kKindText, "M_1002", {"live [微笑] [unknown] a//b"}));
    EXPECT_TRUE(window_->currentPane()->toPlainText().contains("[unknown] a/b"));
    EXPECT_EQ(ImagesIn(window_->currentPane()), 1);
    // A face record carries only the face's number, not a tip or a code. The image count runs on
    // through the test: 1 after the text, 2 after this, 3 after the picture.
    Deliver(Record(kKindFace, "M_1002", {"4"}));
    EXPECT_EQ(ImagesIn(window_->currentPane()), 2);

    // A picture downloaded into the picture folder shows; one outside it does not.
    const std::string cache = GetAppDataFolder() + "/PicCache/x.image";
    // The file has to exist before the record arrives, because the pane loads it from the path in
    // the record.
    std::ofstream(cache, std::ios::binary) << parlone_test::PngBytes(8, 8, Qt::red);
    ChatImageRecord image;
    image.path = cache;
    image.downloaded = true;
    Deliver(Record(kKindPicture, "M_1002", {WriteImageRecord(image)}));
    EXPECT_EQ(ImagesIn(window_->currentPane()), 3);
    // The file is a valid picture, so the count staying at 3 comes from where it lies: a peer's
    // text cannot make the window load files from outside the picture folder.
    Deliver(Record(kKindText, "M_1002", {"/c[\"" + PicturePath("outside", 4, 4, Qt::blue) + "\"]"}));
    EXPECT_EQ(ImagesIn(window_->currentPane()), 3);

    // The history flag puts the record above what is already shown, although it arrives last. The
    // pane then begins with its header: the sender without the "M_" prefix, followed by the
    // record's time.
    Deliver(Record(kKindText, "M_1002", {"older"}, true));
    const QString text = window_->currentPane()->toPlainText();
    EXPECT_LT(text.indexOf("older"), text.indexOf("live"));
    EXPECT_TRUE(text.startsWith("1002 2026/1/2 3:4:5"));

    // Another peer gets a pane of its own; the title and the peer stay.
    Deliver(Record(kKindText, "M_1003", {"other"}));
    ASSERT_NE(window_->pane("M_1003"), nullptr);
    EXPECT_TRUE(window_->pane("M_1003")->toPlainText().contains("other"));
    EXPECT_FALSE(window_->pane("M_1002")->toPlainText().contains("other"));
    EXPECT_EQ(window_->currentPeer(), "M_1002");
    EXPECT_EQ(window_->title(), Text(ChatText::TalkingWith).arg("1002"));
    window_->SwitchConversation("M_1002");
    Shot(window_.get(), "chat_window_received");
}

TEST_F(ChatWindowTest, KeysMenusZoomAndSavingPictures)
{
    window_->show();
    window_->input()->insertPlainText("k");
    // Ctrl+Enter sends, which also empties the input. The paste check below relies on that, as it
    // expects the pasted text alone.
    QTest::keyClick(window_->input(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].content, "k");

    QApplication::clipboard()->setText("plain");
    QTest::keyClick(window_->input(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window_->input()->toPlainText(), "plain");

    window_->OnMenuCommand("Menu_ZoomRatio_200", window_->currentPane());
    EXPECT_EQ(window_->zoomItem(), "Menu_ZoomRatio_200");
    // The caller deletes this menu. Nothing has been shown in the pane yet, so there is no picture
    // under the point and saving is disabled.
    QMenu* menu = window_->BuildContextMenu(window_->currentPane(), QPoint(1, 1));
    auto* checked = menu->findChild<QAction*>("Menu_ZoomRatio_200");
    ASSERT_NE(checked, nullptr);
    EXPECT_TRUE(checked->isChecked());
    EXPECT_FALSE(menu->findChild<QAction*>("Menu_SaveAs")->isEnabled());
    delete menu;

    window_->SetFontSize(14);
    window_->SetBold(true);
    // The zoom chosen above applies to the input as well: 14 points at 200 percent give 28.
    EXPECT_EQ(window_->InputFormat().fontPointSize(), 28);  // with the zoom of the history
    EXPECT_EQ(window_->InputFormat().fontWeight(), QFont::Bold);

    // Save as: the same format is a copy of the file, another format is converted.
    window_->input()->clear();
    const QString picture = QString::fromStdString(PicturePath("save", 40, 30, Qt::magenta));
    ASSERT_TRUE(window_->InsertPicture(picture));
    Settle();
    // The cursor rectangle at position 0 touches the picture's left edge, and its bottom is near
    // the picture's lower edge. Five pixels right and five up therefore fall inside the 40 by 30
    // picture.
    const QRect at = window_->input()->cursorRect(QTextCursor(window_->input()->document()));
    const QPoint inside(at.left() + 5, at.bottom() - 5);
    window_->UpdatePictureBar(window_->input(), inside);
    ASSERT_NE(window_->pictureBar(), nullptr);
    EXPECT_TRUE(window_->pictureBar()->isVisible());
    const std::string out = parlone_test::TempFolder("saved");
    QString chosen = QString::fromStdString(out + "/copy.png");
    QStringList offered;
    // The chooser stands in for the file dialog. It captures the path by reference, so assigning a
    // new one further down redirects the next save without setting the chooser again.
    window_->SetSaveFileChooser([&](const QString&, const QStringList& filters) {
        offered = filters;
        return chosen;
    });
    window_->pictureBar()->button("btnSaveAs")->click();
    EXPECT_EQ(offered, QStringList{"*.png"});
    QFile original(picture), copy(chosen);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    // Equal bytes prove that the file was copied; decoding and encoding it again could change the
    // bytes even in the same format.
    EXPECT_EQ(original.readAll(), copy.readAll());
    chosen = QString::fromStdString(out + "/converted.jpg");
    window_->SavePictureAs(window_->input());
    EXPECT_EQ(QImageReader(chosen).format(), "jpeg");
}

TEST(PictureBar, OnlyTheSaveButtonAsksToSave)
{
    App();
    QWidget owner;
    QTextEdit edit;
    CPicBarDlg bar(&owner);
    // The bar knows its picture only through the edit set here, and passes that edit along with
    // the signal so that the receiver knows where to save from.
    bar.SetOwnerEdit(&edit);
    int asked = 0;
    QObject::connect(&bar, &CPicBarDlg::saveRequested, [&](QWidget* from) {
        EXPECT_EQ(from, &edit);
        ++asked;
    });
    // These four buttons exist and have tooltips, but clicking them must not emit the save
    // request.
    for (const char* name : {"btnAddFace", "btnEditFace", "btnSearchFace", "btnShareFace"}) {
        ASSERT_NE(bar.button(name), nullptr);
        EXPECT_FALSE(bar.button(name)->toolTip().isEmpty());
        bar.button(name)->click();
    }
    EXPECT_EQ(asked, 0);
    bar.button("btnSaveAs")->click();
    EXPECT_EQ(asked, 1);
    CButtonExUI* button = bar.button("btnSaveAs");
    const QRect normal = button->IconRect();
    button->setDown(true);
    // While held down the icon moves one pixel right and one down, which gives the button its
    // pressed look.
    EXPECT_EQ(button->IconRect(), normal.translated(1, 1));
}

TEST(FacePicker, PickingAFaceInsertsItAndClosesThePicker)
{
    App();
    CWorkMateWindow window;
    window.show();
    window.ShowFacePicker();
    CFaceSelDlg* picker = window.facePicker();
    ASSERT_NE(picker, nullptr);
    Settle();
    CFaceCtrl* grid = picker->grid();
    // A page has 8 rows of 15 cells, 120 in all, so the 31 shipped faces fit on one.
    EXPECT_EQ(grid->pageCount(), 1);
    QTest::mouseMove(grid, QPoint(5, 5));
    EXPECT_EQ(grid->hoveredCell(), 0);
    Shot(picker, "face_picker");
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(5, 5));
    Settle();
    // The click lands in cell 0, which holds the first face, and its number comes back padded to
    // three digits.
    EXPECT_EQ(window.RichEditToCodedText(), "/f[\"001\"]");
}

TEST(Faces, AnimatedFramesWaitAtLeastAHundredMilliseconds)
{
    App();
    const MessagePictures pictures = LoadMessagePictures();  // unpacks the archive beside the library
    ASSERT_FALSE(pictures.faces.faces.empty());
    const AnimatedPicture still = LoadAnimatedPicture(pictures.faces.faces.front().file);
    // A file with a single frame still gets a delay, and the lower limit holds for it too. A
    // missing file yields no frames rather than an error, so callers have to allow for an empty
    // list.
    ASSERT_EQ(still.frames.size(), 1u);
    EXPECT_GE(still.delays[0], kMinFrameDelay);
    EXPECT_TRUE(LoadAnimatedPicture("/no/such.gif").frames.empty());
}

TEST(NotifyWindow, RowsBadgeGrowthAndPlace)
{
    App();
    CMessageNotifyWindow notify;
    std::vector<QString> opened;
    notify.SetOpenHandler([&](int kind, const QString& peer) {
        EXPECT_EQ(kind, 0);
        opened.push_back(peer);
    });
    // The y value is the window's lower edge and the left edge lies 200 pixels before x.
    // QRect::bottom() is one less than top plus height, hence the + 1 in the checks.
    notify.ShowAt(500, 700, 1, 0);
    EXPECT_EQ(notify.geometry().left(), 300);
    EXPECT_EQ(notify.geometry().bottom() + 1, 700);
    EXPECT_TRUE(notify.placeholderVisible());
    // The empty window is as tall as a window with one row, because the placeholder takes a row's
    // place. The first message therefore does not change the height.
    const int oneRow = notify.height();

    auto record = [](const std::string& from, const std::string& text, int kind = kKindText) {
        ChatApiRecord r;
        r.kind = kind;
        r.identifier = from;
        r.items = {text};
        return r;
    };
    notify.PostRecord(record("M_1002", "hello"));
    Settle();
    EXPECT_FALSE(notify.placeholderVisible());
    EXPECT_EQ(notify.height(), oneRow);
    EXPECT_EQ(notify.rowName("M_1002"), "1002");
    EXPECT_EQ(notify.badge("M_1002"), "1");
    // With the message posted above, 98 more make 99, the last number shown as such; one further
    // message turns the badge into "99+".
    for (int i = 0; i < 98; ++i)
        notify.AddMessageItem("M_1002", "", "more");
    EXPECT_EQ(notify.badge("M_1002"), "99");
    notify.AddMessageItem("M_1002", "", "more");
    EXPECT_EQ(notify.badge("M_1002"), "99+");

    // A face and a picture from the same peer share one row, which shows the latest of them, so
    // the window grows by one row only. It grows upwards because the lower edge stays fixed.
    notify.PostRecord(record("M_1003", "7", kKindFace));
    ChatImageRecord image;
    notify.PostRecord(record("M_1003", WriteImageRecord(image), kKindPicture));
    Settle();
    EXPECT_EQ(notify.height(), oneRow + CMessageNotifyWindow::kRowHeight);
    EXPECT_EQ(notify.geometry().bottom() + 1, 700) << "it grows upwards";
    EXPECT_EQ(notify.rowText("M_1003"), Text(ChatText::Picture));
    Shot(&notify, "notify_window");

    // Opening a row tells the handler which peer was chosen and resets that peer's unread count.
    notify.OpenRow("M_1003");
    EXPECT_EQ(opened, std::vector<QString>{"M_1003"});
    EXPECT_EQ(notify.badge("M_1003"), "0");

    ChatApiRecord end;
    end.target = kTargetHideChats;
    end.kind = kKindEndConversation;
    end.identifier = "M_1003";
    // The end record is posted twice to show that ending a conversation whose row is already
    // hidden does no harm. The other peer's row stays and the height returns to one row.
    notify.PostRecord(end);
    notify.PostRecord(end);
    Settle();
    EXPECT_FALSE(notify.rowVisible("M_1003"));
    EXPECT_EQ(notify.visibleRows(), 1);
    EXPECT_EQ(notify.height(), oneRow);
    notify.close();
    EXPECT_FALSE(notify.isVisible());
}

// A received text shows in a row as it shows in the chat window: a peer's markup as the characters it
// typed, loading no file it names; its faces and the pictures of the picture cache as pictures.
TEST(NotifyWindow, ShowsAReceivedTextAsTheChatWindowShowsIt)
{
    App();
    CWorkMateWindow chat;
    CMessageNotifyWindow notify;
    // The two files differ in colour so that the pixel counts at the end can tell which of them
    // was drawn.
    const std::string outside = PicturePath("markup", 30, 30, Qt::red);
    const std::string cached = GetAppDataFolder() + "/PicCache/notify.image";
    std::ofstream(cached, std::ios::binary) << parlone_test::PngBytes(30, 30, Qt::green);
    const struct {
        const char* name;
        std::string text;
        QString shown;
        int pictures;
    } cases[] = {
        {"picture markup", "<img src=\"" + outside + "\">", QString::fromStdString("<img src=\"" + outside + "\">"), 0},
        {"colour and bold", "<font color=red>alarm</font> <b>bold</b>", "<font color=red>alarm</font> <b>bold</b>", 0},
        {"face and slash", "ok [微笑] a//b", QStringLiteral("ok \uFFFC a/b"), 1},
        {"cached picture", "/c[\"" + cached + "\"]", QStringLiteral("\uFFFC"), 1},
        {"picture elsewhere", "/c[\"" + outside + "\"]", QString::fromStdString("/c[\"" + outside + "\"]"), 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ChatApiRecord record;
        record.kind = kKindText;
        // Each case gets a peer of its own, M_2000 upwards, and so a fresh pane and row. The
        // cached picture is case 3, which is why M_2003 is checked after the loop.
        record.identifier = "M_" + std::to_string(2000 + i);
        record.items = {cases[i].text};
        chat.PostRecord(record);
        notify.PostRecord(record);
        Settle();
        const QString key = QString::fromStdString(record.identifier);
        QTextEdit* pane = chat.pane(key);
        ASSERT_NE(pane, nullptr) << cases[i].name;
        // Only the last block is compared, which leaves out the header that the pane writes above
        // the message.
        EXPECT_EQ(pane->document()->lastBlock().text().toStdString(), cases[i].shown.toStdString()) << cases[i].name;
        EXPECT_EQ(ImagesIn(pane), cases[i].pictures) << cases[i].name;
        EXPECT_EQ(notify.rowText(key).toStdString(), cases[i].shown.toStdString()) << cases[i].name;
        EXPECT_EQ(notify.rowPictures(key).size(), cases[i].pictures) << cases[i].name;
    }
    EXPECT_EQ(notify.rowPictures("M_2003"), QStringList{QString::fromStdString(cached)});
    notify.ShowAt(0, 0, 0, 0);
    Settle();
    // Red would appear if the outside file were loaded or if the font markup were obeyed, so one
    // count covers both.
    EXPECT_EQ(PixelsOf(&notify, Qt::red), 0) << "the file the markup names is not shown, nor its colour";
    EXPECT_GT(PixelsOf(&notify, Qt::green), 0) << "the cached picture is";
    Shot(&notify, "notify_window_received");
}

TEST(WindowManager, RoutesByTargetInOrderAndDrainsOnStop)
{
    App();
    ManageChatWindow manager;
    manager.CreateChatWindow();
    std::vector<std::pair<int, QString>> sent;
    manager.SetSendHandler([&](int, const QString&, const QString& content, int target, int) {
        sent.push_back({target, content});
        return 0;
    });
    // Records that set no target, such as the opening and the first two texts, reach the colleague
    // window; the others name theirs.
    ChatApiRecord own;
    own.target = kTargetOwnId;
    own.kind = kKindSignedIn;
    own.identifier = "1001";
    manager.PushRecord(WriteApiRecord(own));
    ChatApiRecord open;
    open.kind = kKindOpenConversation;
    open.identifier = "M_1002";
    open.label = "VIP";
    manager.PushRecord(WriteApiRecord(open));
    ChatApiRecord first;
    first.kind = kKindText;
    first.identifier = "M_1002";
    first.items = {"one"};
    ChatApiRecord second = first;
    second.items = {"two"};
    manager.PushRecord(WriteApiRecord(first));
    manager.PushRecord(WriteApiRecord(second));
    ChatApiRecord visitor = first;
    visitor.target = kTargetVisitor;
    visitor.identifier = "V_9";
    manager.PushRecord(WriteApiRecord(visitor));
    ChatShowRecord place;
    place.show = 1;
    ChatApiRecord show;
    show.target = kTargetNotify;
    show.items = {WriteShowRecord(place)};
    manager.PushRecord(WriteApiRecord(show));
    // The show record was pushed last and records are handled in order, so once this window is
    // visible the earlier ones have been routed. The loop gives up after 50 waits of 10 ms, and
    // the checks below then fail instead of hanging.
    for (int i = 0; i < 50 && !manager.notify()->isVisible(); ++i) {
        Settle();
        QTest::qWait(10);
    }
    Settle();
    CBaseWindow* colleague = manager.colleague();
    EXPECT_EQ(colleague->ownIdentifier(), "1001");
    EXPECT_TRUE(colleague->isVisible());
    EXPECT_EQ(colleague->title(), Text(ChatText::TalkingWith).arg("1002"));
    const QString text = colleague->currentPane()->toPlainText();
    EXPECT_LT(text.indexOf("one"), text.indexOf("two"));
    EXPECT_TRUE(manager.visitor()->pane("V_9") != nullptr);
    EXPECT_TRUE(manager.notify()->isVisible());
    // The notification window is visible too but is not counted, and a text for the visitor window
    // creates a pane without showing that window.
    EXPECT_EQ(manager.CountVisibleChatWindows(), 1);

    colleague->input()->insertPlainText("x");
    colleague->SendInput();
    ASSERT_EQ(sent.size(), 1u);
    // The handler learns from the target which window sent the text; here it is the colleague
    // window.
    EXPECT_EQ(sent[0].first, kTargetColleague);

    ChatApiRecord end;
    end.target = kTargetHideChats;
    end.kind = kKindEndConversation;
    end.identifier = "M_1002";
    // No events are processed between this push and Stop(), so the record may still be waiting
    // when the manager shuts down.
    manager.PushRecord(WriteApiRecord(end));
    manager.Stop();  // routes the end record before the windows go
}

class Screenshots : public ::testing::TestWithParam<const char*> {};

TEST_P(Screenshots, EveryWindowInBothLanguages)
{
    App();
    // The language is set before the first window is built, so that captions made during
    // construction are already in it. It is unset at the end to keep it from reaching tests that
    // run later.
    setenv("ORVANTEL_CHAT_LANGUAGE", GetParam(), 1);
    CWorkMateWindow colleague;
    colleague.SwitchConversation("M_1002");
    colleague.SetOwnIdentifier("1001");
    ChatApiRecord record;
    record.kind = kKindText;
    record.identifier = "M_1002";
    record.items = {"Hello [微笑], 你好 [大笑]"};
    colleague.PostRecord(record);
    Settle();
    colleague.input()->insertPlainText("Typing a reply ");
    colleague.InsertFace("4");
    colleague.findChild<QToolButton*>("btnFont")->setChecked(true);
    colleague.show();
    Settle();
    Shot(&colleague, "colleague_window");
    EXPECT_FALSE(colleague.findChild<QToolButton*>("btnInfo")->isVisible());

    CUserChatWindow visitor;
    visitor.SwitchConversation("V_42");
    visitor.show();
    Settle();
    Shot(&visitor, "visitor_window");

    CMessageNotifyWindow notify;
    notify.ShowAt(0, 0, 0, 0);
    Settle();
    Shot(&notify, "notify_window_empty");
    notify.AddMessageItem("M_1002", "", "Hello there");
    notify.AddMessageItem("M_1003", "VIP", "新消息");
    record.identifier = "M_1004";
    // Markup in a peer's text is included so that the picture shows it as typed characters next to
    // a real face.
    record.items = {"<b>Urgent</b> <font color=red>notice</font> [微笑]"};
    notify.PostRecord(record);
    Settle();
    Shot(&notify, "notify_window_rows");

    CPicBarDlg bar(&colleague);
    bar.show();
    Settle();
    Shot(&bar, "picture_bar");
    unsetenv("ORVANTEL_CHAT_LANGUAGE");
}

INSTANTIATE_TEST_SUITE_P(Languages, Screenshots, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace parlone
