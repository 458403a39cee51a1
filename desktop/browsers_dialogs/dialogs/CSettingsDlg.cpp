/*
 * Builds the settings dialog from tables of control ids, text keys and positions, and moves values
 * between its controls and the shared CEnvironment. Controls carry their id as object name, and
 * Check, Edit, List and Button find them by it, so the tables and the numbers used in the methods
 * must agree. The constructor initialises the tester, builds the controls and then loads, in that
 * order, because loading asks the tester for the devices. LoadSettings fills the controls and
 * stores corrected device choices; SaveSettings goes the other way. Both device tests run on one
 * tester, and stop_test ends whichever is running.
 */
#include "desktop/browsers_dialogs/dialogs/CSettingsDlg.h"

#include "desktop/browsers_dialogs/dialogs/AudioDeviceTester.h"
#include "desktop/browsers_dialogs/dialogs/BrowserEmulation.h"
#include "desktop/browsers_dialogs/dialogs/CHelpTipDlg.h"
#include "desktop/browsers_dialogs/dialogs/CLocalRecordDlg.h"
#include "desktop/browsers_dialogs/dialogs/RingBeeper.h"
#include "desktop/controls/CButtonST.h"
#include "desktop/controls/CMyMsgBoxDlg.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/ResourceLoader.h"
#include "desktop/foundation/Utilities.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <filesystem>

namespace {

// Template units, not pixels: at() and SetLayout scale them, so a position changed here moves with
// the dialog's size.
constexpr int kWidth = 242, kFullHeight = 416, kCompactHeight = 82;
constexpr int kCompactButtonsY = 62, kFullButtonsY = 392, kOkX = 117, kCancelX = 175;
constexpr int kBoostMax = 10;
constexpr int kBrowserEntries = 10;
constexpr const char* kNoIEVersion = "7.0.0.0";
constexpr int kBuzzerHz = 3800;
// Lengths of the first three rings, by ring index. The fourth ring takes its frequency and length
// from edits 733 and 734.
constexpr int kBuzzerMs[] = {120, 240, 480};
const QColor kIconGround(241, 241, 241);
const QColor kIconHover(0, 0, 255);

// The layout counts in units of the dialog's width / 242 on both axes, as SetLayout does.
QRect at(int x, int y, int w, int h)
{
    // If DluX(242) gives 363, the factor is 1.5 and at(10, 22, 222, 10) becomes x 15, y 33, width
    // 333, height 15. Fractions are cut off, not rounded.
    const double s = DluX(kWidth) / static_cast<double>(kWidth);
    return QRect(static_cast<int>(x * s), static_cast<int>(y * s), static_cast<int>(w * s), static_cast<int>(h * s));
}

QString text(const char* key) { return QString::fromStdString(GetDesktopString(CSettingsDlg::kSection, key)); }

// What a device test's start found, in the package's words, with the devices' names as given.
QString said(const audioDeviceTest::TestNote& note, const QString& device, const QString& speaker)
{
    switch (note.outcome) {
    case audioDeviceTest::TestNote::kRunning:
        // The sentence is chosen by note.speaker, not by the speaker argument, so show_test_note
        // can pass blank names and still measure the right sentence.
        return note.speaker.empty() ? text("TEST_TONE_ON").arg(device) : text("TEST_HEARING_ON").arg(device, speaker);
    case audioDeviceTest::TestNote::kNoDevice: return text("TEST_NO_DEVICE");
    case audioDeviceTest::TestNote::kRefused: return text("TEST_REFUSED").arg(device, QString::fromStdString(note.detail));
    case audioDeviceTest::TestNote::kNotStarted: break;
    }
    return text("TEST_NOT_STARTED");
}

QImage skin(const char* name)
{
    const QImage* found = ResourceLoader::GetInstance().GetBitmap(CSettingsDlg::kSection, name);
    // A missing bitmap gives a null image, which build tests for before it falls back to text on
    // the icon buttons.
    return found ? *found : QImage();
}

struct labelled {
    int id;
    const char* key;
    int x, y, w, h;  // dialog units
    QRect where() const { return at(x, y, w, h); }
};

// The labels, checks and edits of the template, in dialog units.
const labelled kLabels[] = {
    {1000, "STATIC_BROWSER_COMPATIBLE", 10, 22, 222, 10}, {1001, "STATIC_TRANSFER_PHONE", 10, 76, 222, 10},
    {1002, "STATIC_TALKING_SETTING", 10, 106, 180, 10},  {1003, "STATIC_RATE", 10, 190, 40, 10},
    {1004, "STATIC_TIME", 106, 190, 40, 10},              {1005, "STATIC_CALL_SETTING", 10, 226, 222, 10},
    {1006, "STATIC_AUDIO_DEVICE_SETTING", 10, 280, 180, 10}, {1007, "STATIC_MIC", 10, 296, 48, 10},
    {1008, "STATIC_RENDER_AUDIO", 10, 314, 48, 10},
};
const labelled kChecks[] = {
    {952, "CHECK_URLENCODE", 10, 50, 104, 12},         {593, "CHK_AUTOTRANSFER", 10, 88, 110, 12},
    {591, "CHK_RECORDER_SAVE_LOCAL", 10, 118, 180, 12}, {516, "CHK_AUTO_OFFHOOK", 10, 132, 180, 12},
    {592, "CHK_PC_SPEAKER", 10, 146, 180, 12},          {722, "CHK_TRANSFER_TO_IVR", 10, 160, 180, 12},
    {744, "CHK_OUTDIAL_HEAD_1", 10, 238, 110, 12},      {745, "CHK_OUTDIAL_HEAD_2", 10, 256, 110, 12},
    {1011, "CHK_MIC_BOOST", 10, 334, 70, 12},
};
const labelled kEdits[] = {
    {594, nullptr, 122, 87, 110, 13}, {733, nullptr, 52, 189, 48, 13}, {734, nullptr, 148, 189, 40, 13},
    {727, nullptr, 122, 237, 110, 13}, {728, nullptr, 122, 255, 110, 13},
};
const labelled kRadios[] = {
    {729, "RADIO_BEEP1", 10, 174, 54, 12}, {730, "RADIO_BEEP2", 66, 174, 54, 12},
    {731, "RADIO_BEEP3", 122, 174, 54, 12}, {732, "RADIO_BEEP4", 178, 174, 54, 12},
};
const labelled kIcons[] = {
    {585, nullptr, 196, 117, 14, 14}, {586, nullptr, 196, 131, 14, 14},
    {588, nullptr, 196, 145, 14, 14}, {907, nullptr, 196, 279, 14, 14},
};
struct help {
    int id;
    const char* heading;
    const char* body;
};
const help kHelps[] = {{586, "GUIDE_LISTEN", "GUIDE_LISTEN_INFO"},
                       {588, "GUIDE_RING", "GUIDE_RING_INFO"},
                       {907, "GUIDE_DEVICE", "GUIDE_DEVICE_INFO"}};

// A drop-down that refreshes its entries as it opens.
class DeviceList : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> opening;
    void showPopup() override
    {
        // The refill has to come before the base call, so that the list that drops down already
        // holds the new entries.
        if (opening) opening();
        QComboBox::showPopup();
    }
};

int leading_int(const QString& s)
{
    // atoi stops at the first character that is no digit: " 440Hz" gives 440, while an empty edit
    // or plain letters give 0.
    const std::string t = s.trimmed().toStdString();
    return std::atoi(t.c_str());
}

std::string selected(const QComboBox* list)
{
    return list->currentIndex() >= 0 ? list->currentText().toStdString() : std::string();
}

// The stored device's entry, or the first.
int index_of(const std::vector<std::string>& names, const std::string& stored)
{
    // Names must match exactly. Without a match the result is 0, which is no valid entry of an
    // empty list, so the caller has to rule that case out.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == stored) return static_cast<int>(i);
    return 0;
}

}  // namespace

CSettingsDlg::CSettingsDlg(const std::string& config_path, std::shared_ptr<AudioDeviceTester> tester, hooks hooks,
                           QWidget* parent)
    : CBkDialog(parent), config_path_(config_path), tester_(std::move(tester)), hooks_(std::move(hooks))
{
    // These two hooks get defaults here, so they are called later without a test. The other two
    // stay optional and are tested at each call.
    if (!hooks_.message_box) hooks_.message_box = ShowMyMsgBox;
    if (!hooks_.ie_version) hooks_.ie_version = [] { return std::string(kNoIEVersion); };
    tester_->Init(GetDesktopString(kSection, "DEFAULT_DEVICE"), GetDesktopString(kSection, "DEFUALT_COMM_DEVICE"));
    build();
    LoadSettings();
}

CSettingsDlg::~CSettingsDlg() { tester_->Release(); }

void CSettingsDlg::build()
{
    setObjectName(QString::number(kTemplate));
    setFixedSize(at(0, 0, kWidth, kFullHeight).size());
    SetBitmap(ProgramBitmap(274));
    beeper_ = new RingBeeper(this);
    auto* title = new QLabel(text("STATIC_SETTING_TITLE"), this);
    title->setObjectName("695");
    title->setGeometry(at(10, 6, 180, 12));
    dialog_look::title_look(title);
    for (const labelled& l : kLabels) {
        auto* label = new QLabel(text(l.key), this);
        label->setObjectName(QString::number(l.id));
        label->setGeometry(l.where());
        dialog_look::label_look(label);
    }
    for (const labelled& c : kChecks) {
        auto* check = new QCheckBox(text(c.key), this);
        check->setObjectName(QString::number(c.id));
        check->setGeometry(c.where());
    }
    // The hidden check still carries TransferToIVR from LoadSettings to SaveSettings, so it must
    // exist. It is kept out of full_only_, because SetLayout would otherwise show it.
    Check(722)->hide();  // hidden and disabled in the template
    Check(722)->setEnabled(false);
    for (const labelled& e : kEdits) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(e.id));
        edit->setGeometry(e.where());
    }
    rings_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(text(kRadios[i].key), this);
        radio->setObjectName(QString::number(kRadios[i].id));
        radio->setGeometry(kRadios[i].where());
        // The explicit ids 0 to 3 make checkedId() the very number stored in BeepSetIndex; ids
        // assigned by Qt itself would be negative.
        rings_->addButton(radio, i);
    }
    for (const labelled& i : kIcons) {
        auto* icon = new CButtonST(this);
        icon->setObjectName(QString::number(i.id));
        icon->setGeometry(i.where());
        icon->SetIcon(skin(i.id == 585 ? "文件夹_hover.bmp" : "帮助_hover.bmp"), skin(i.id == 585 ? "文件夹.bmp" : "帮助.bmp"));
        icon->SetColor(CButtonST::kBackIn, kIconGround);
        icon->SetColor(CButtonST::kBackOut, kIconGround);
        icon->SetColor(CButtonST::kForeIn, i.id == 585 ? kIconGround : kIconHover);
        // The help bitmap decides for all four buttons: if it is missing, 585 shows "..." and the
        // others "?".
        if (skin("帮助.bmp").isNull()) icon->setText(i.id == 585 ? "..." : "?");
    }
    auto* browsers = new QComboBox(this);
    browsers->setObjectName("912");
    browsers->setGeometry(at(10, 34, 160, 14));
    // The marker file beside the program adds an eleventh entry, index 10. LoadSettings accepts
    // that index whether or not the entry is there.
    const bool chromium = std::filesystem::exists(GetAppDirectory() + "/" + kChromiumMarker);
    for (int i = 0; i < kBrowserEntries + (chromium ? 1 : 0); ++i)
        browsers->addItem(text(("BROWSER_" + std::to_string(i)).c_str()));
    // The separator's y also divides the layouts: direct children below it go into full_only_
    // further down, so widgets must be created before that loop to be hidden in the compact
    // layout.
    separator_ = new QFrame(this);
    separator_->setObjectName("1081");
    separator_->setFrameShape(QFrame::HLine);
    separator_->setGeometry(at(10, 68, 222, 2));
    for (int id : {338, 344}) {
        auto* list = new DeviceList(this);
        // Opening either list refills both, and the selection returns to the devices stored in
        // CEnvironment.
        list->opening = [this] { RefreshDevices(); };
        list->setObjectName(QString::number(id));
        list->setGeometry(id == 338 ? at(60, 294, 124, 14) : at(60, 312, 124, 14));
    }
    test_line_ = new QLabel(this);
    test_line_->setObjectName("1013");
    test_line_->setGeometry(at(10, 350, 222, 12));
    dialog_look::label_look(test_line_);
    boost_ = new QSlider(Qt::Horizontal, this);
    boost_->setObjectName("1012");
    boost_->setGeometry(at(84, 334, 100, 12));
    boost_->setRange(0, kBoostMax);
    const std::pair<int, QRect> buttons[] = {{754, at(192, 188, 40, 14)}, {905, at(188, 294, 44, 14)},
                                             {906, at(188, 312, 44, 14)}, {1029, at(10, 366, 222, 16)},
                                             {536, at(kOkX, kFullButtonsY, 52, 16)}, {537, at(kCancelX, kFullButtonsY, 52, 16)}};
    // Paired with buttons by position: 754 gets the first key, 537 the last. A button added to one
    // array needs its key at the same place in the other.
    const char* keys[] = {"BTN_BEEP_LISTEN", "BTN_CAPTUREAUDIO_TEST", "BTN_RENDERAUDIO_TEST", "BTN_GATEWAY_SETTINGS",
                          "BTN_CONFIRM", "BTN_CANCEL"};
    for (size_t i = 0; i < std::size(buttons); ++i) {
        auto* button = new CXPButton(this);
        button->setObjectName(QString::number(buttons[i].first));
        button->setGeometry(buttons[i].second);
        button->setText(text(keys[i]));
    }

    // Below the separator: what the compact layout leaves out.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->y() > separator_->y() && child != Button(536) && child != Button(537) && child != Check(722))
            full_only_.push_back(child);

    // toggled also fires when code changes the tick, so these edits follow both the agent and
    // LoadSettings.
    connect(Check(593), &QCheckBox::toggled, Edit(594), &QWidget::setEnabled);
    connect(Check(744), &QCheckBox::toggled, Edit(727), &QWidget::setEnabled);
    connect(Check(745), &QCheckBox::toggled, Edit(728), &QWidget::setEnabled);
    connect(rings_, &QButtonGroup::idClicked, this, [this] { update_ring_controls(); });
    connect(Check(592), &QCheckBox::clicked, this, [this] { update_ring_controls(); });
    // clicked, unlike toggled, stays silent when LoadSettings calls setChecked. With toggled, a
    // stored boost of 4 would be put on the slider and at once reset to 0.
    connect(Check(1011), &QCheckBox::clicked, this, [this](bool on) {
        boost_->setValue(0);
        boost_->setVisible(on);
    });
    connect(Button(536), &QPushButton::clicked, this, &CSettingsDlg::OnOK);
    connect(Button(537), &QPushButton::clicked, this, &CSettingsDlg::OnCancel);
    connect(Button(905), &QPushButton::clicked, this, &CSettingsDlg::OnTestMic);
    connect(Button(906), &QPushButton::clicked, this, &CSettingsDlg::OnTestSpeaker);
    connect(Button(754), &QPushButton::clicked, this, &CSettingsDlg::OnBeepListen);
    connect(Button(1029), &QPushButton::clicked, this, [this] {
        if (hooks_.show_gateway_dialog) hooks_.show_gateway_dialog();
    });
    connect(Button(585), &QPushButton::clicked, this, [this] { CLocalRecordDlg(config_path_).exec(); });
    // Each handler keeps its own copy of the help entry, since it runs long after the loop
    // variable is gone.
    for (const help& h : kHelps)
        connect(Button(h.id), &QPushButton::clicked, this, [h] {
            CHelpTipDlg(GetDesktopString(CHelpTipDlg::kSection, h.heading), GetDesktopString(CHelpTipDlg::kSection, h.body))
                .exec();
        });
}

// These lookups give null for an unknown id or a control of another type, and the methods here use
// the result unchecked. An id must therefore be in the tables before it is used.
QCheckBox* CSettingsDlg::Check(int id) const { return findChild<QCheckBox*>(QString::number(id)); }
QLineEdit* CSettingsDlg::Edit(int id) const { return findChild<QLineEdit*>(QString::number(id)); }
QComboBox* CSettingsDlg::List(int id) const { return findChild<QComboBox*>(QString::number(id)); }
QPushButton* CSettingsDlg::Button(int id) const { return findChild<QPushButton*>(QString::number(id)); }
// Takes the ring's index from 0 to 3, not a control id such as 729.
QRadioButton* CSettingsDlg::Radio(int index) const { return qobject_cast<QRadioButton*>(rings_->button(index)); }

// checkedId() is -1 while no ring is chosen; that counts as the first ring, so the result can
// index kBuzzerMs once 3 is ruled out.
int CSettingsDlg::ring_index() const { return std::max(rings_->checkedId(), 0); }

void CSettingsDlg::fill_device_list(QComboBox* list, bool capture, const std::string& stored)
{
    std::vector<std::string> fresh;
    // Microphone names go into the member, which outlives the call; speaker names go into a local
    // list that starts empty each time.
    std::vector<std::string>& names = capture ? capture_names_ : fresh;
    if (capture)
        tester_->RecordDevices(names);
    else
        tester_->PlayOutDevices(names);
    list->clear();
    for (const std::string& name : names) list->addItem(QString::fromStdString(name));
    // With no devices the list stays without a selection, index -1, which SaveSettings turns into
    // index 0 and an empty name.
    if (!names.empty()) list->setCurrentIndex(index_of(names, stored));
}

// Works from the values CEnvironment holds in memory and does not read the file itself. It does
// write the file at the end, so merely showing the dialog can change the stored device.
void CSettingsDlg::LoadSettings()
{
    CEnvironment& env = CEnvironment::GetInstance();
    fill_device_list(List(338), true, env.AudioCapDevName);
    fill_device_list(List(344), false, env.AudioRenderDevName);
    boost_->setValue(env.MicBoost);
    Check(1011)->setChecked(env.MicBoost != 0);
    // Set directly, because setChecked above does not reach the clicked handler that otherwise
    // shows or hides the slider.
    boost_->setVisible(env.MicBoost != 0);
    Check(591)->setChecked(env.RecOption == 1);  // both ways: a cancelled tick is not kept
    Check(593)->setChecked(env.OneKeyToPhone != 0);
    // Needed besides the toggled connection, which does not fire when the tick already has the
    // loaded value, as on the first load with an unticked box.
    Edit(594)->setEnabled(env.OneKeyToPhone != 0);
    Edit(594)->setText(QString::fromStdString(env.PhoneNo));
    Check(516)->setChecked(env.AutoOffhook != 0);
    Check(722)->setChecked(env.TransferToIVR != 0);
    Check(592)->setChecked(env.PCSpeaker != 0);
    // A stored device that is gone gives way to the first entry, and that choice is stored.
    const auto correct = [](QComboBox* list, int32_t& index, std::string& name) {
        if (list->count() == 0) {
            index = 0;
            name.clear();
            return;
        }
        // fill_device_list has already selected the stored name or the first entry, so copying the
        // selection is the whole correction. If "B" is stored and only "A" and "C" remain, index 0
        // and "A" are kept.
        index = list->currentIndex();
        name = list->currentText().toStdString();
    };
    correct(List(338), env.AudioCapDev, env.AudioCapDevName);
    correct(List(344), env.AudioRenderDev, env.AudioRenderDevName);
    const int browser = env.GUISupportIEVersion;
    // Any other number falls back to entry 0. A stored 10 without the marker file has no entry, so
    // Qt leaves the list unselected and SaveSettings then keeps the 10.
    List(912)->setCurrentIndex(browser >= 0 && browser <= kBrowserEntries ? browser : 0);
    // There is no stored flag for the prefix: a non-empty text means ticked.
    Check(744)->setChecked(!env.OutDialHead1.empty());
    Edit(727)->setEnabled(!env.OutDialHead1.empty());
    Edit(727)->setText(QString::fromStdString(env.OutDialHead1));
    Check(745)->setChecked(!env.OutDialHead2.empty());
    Edit(728)->setEnabled(!env.OutDialHead2.empty());
    Edit(728)->setText(QString::fromStdString(env.OutDialHead2));
    Edit(733)->setText(QString::number(env.BeepSetFreq));
    Edit(734)->setText(QString::number(env.BeepSetDura));
    // button() gives null for an index outside 0 to 3, and the rings then keep the choice they
    // had.
    if (QAbstractButton* ring = rings_->button(env.BeepSetIndex)) ring->setChecked(true);
    // Must follow the ticks of 592 and the ring choice, as it reads both; neither setChecked call
    // triggers it.
    update_ring_controls();
    Check(952)->setChecked(env.UrlEncode != 0);
    env.Save(config_path_);
}

void CSettingsDlg::SaveSettings()
{
    CEnvironment& env = CEnvironment::GetInstance();
    // Loading comes before the assignments, as it could otherwise replace what the controls hold.
    // Fields without a control here keep what the load gave them.
    env.Load(config_path_);
    env.RecOption = Check(591)->isChecked() ? 1 : 0;
    env.OneKeyToPhone = Check(593)->isChecked();
    env.PhoneNo = Edit(594)->text().toStdString();
    env.AutoOffhook = Check(516)->isChecked();
    env.TransferToIVR = Check(722)->isChecked();
    env.PCSpeaker = Check(592)->isChecked();
    // An empty list reports -1, which is stored as 0 beside an empty name, the same pair
    // LoadSettings writes when there are no devices.
    env.AudioCapDev = std::max(List(338)->currentIndex(), 0);
    env.AudioCapDevName = selected(List(338));
    env.AudioRenderDev = std::max(List(344)->currentIndex(), 0);
    env.AudioRenderDevName = selected(List(344));
    // Unticking drops the typed prefix. Ticking with an empty edit stores the same empty text, so
    // the box comes back unticked at the next load.
    env.OutDialHead1 = Check(744)->isChecked() ? Edit(727)->text().toStdString() : std::string();
    env.OutDialHead2 = Check(745)->isChecked() ? Edit(728)->text().toStdString() : std::string();
    const int browser = List(912)->currentIndex();
    // Without a selection the stored entry stays, which keeps a 10 whose Chromium entry is not in
    // the list.
    if (browser >= 0) env.GUISupportIEVersion = browser;
    WriteBrowserEmulation(browser);
    env.BeepSetIndex = ring_index();
    env.UrlEncode = Check(952)->isChecked();
    env.BeepSetFreq = leading_int(Edit(733)->text());
    env.BeepSetDura = leading_int(Edit(734)->text());
    // Unticking the boost has already set the slider to 0, so this value alone records both the
    // tick and the strength.
    env.MicBoost = boost_->value();
    env.Save(config_path_);
    // Called after the save, so a listener that reads the settings again finds the new ones in
    // memory and in the file.
    if (hooks_.settings_changed) hooks_.settings_changed();
}

// Index 0 follows the installed Internet Explorer; index 10 (the embedded Chromium) and no selection
// leave the value as it is.
int CSettingsDlg::WriteBrowserEmulation(int index)
{
    if (index == 0) {
        const std::string version = hooks_.ie_version();
        if (version == kNoIEVersion) WriteGuiLog("获取操作系统IE版本号失败！");
        // Calls itself once more with the index for that version. That index must not be 0, which
        // would lead straight back here. This branch returns 0 even if the inner call wrote the
        // value.
        WriteBrowserEmulation(browser_emulation::IndexForVersion(version));
        return 0;
    }
    const std::optional<uint32_t> value = browser_emulation::ValueOf(index);
    // No value for this index means there is nothing to write, and that is not logged as a
    // failure.
    if (!value) return 0;
    if (!browser_emulation::Write(*value)) {
        WriteGuiLog("注册tambra_client.exe的IE版本支持失败！");
        return 0;
    }
    return 1;
}

void CSettingsDlg::RefreshDevices()
{
    // Reads the stored names but does not change them. If the stored microphone is unplugged the
    // list shows the first entry, and plugging it in again before a save or load brings it back.
    const CEnvironment& env = CEnvironment::GetInstance();
    fill_device_list(List(344), false, env.AudioRenderDevName);
    fill_device_list(List(338), true, env.AudioCapDevName);
}

// Each call schedules its own refresh. Tied to this dialog, a pending one is dropped if the dialog
// is destroyed first.
void CSettingsDlg::StartDeviceRefreshTimer() { QTimer::singleShot(kDeviceRefreshMs, this, &CSettingsDlg::RefreshDevices); }

void CSettingsDlg::SetLayout(int compact)
{
    // Recovers the scale from the fixed width, which never changes here. At 484 pixels it is 2, so
    // compact puts the buttons at y 124 in a height of 164, and full at 784 in 832.
    const double s = width() / static_cast<double>(kWidth);
    const int y = static_cast<int>(s * (compact ? kCompactButtonsY : kFullButtonsY));
    setFixedSize(width(), static_cast<int>(s * (compact ? kCompactHeight : kFullHeight)));
    Button(536)->move(static_cast<int>(s * kOkX), y);
    Button(537)->move(static_cast<int>(s * kCancelX), y);
    separator_->setVisible(!compact);
    // The boost slider returns only if its check is ticked. LoadSettings should therefore run
    // first, or the slider follows the old tick.
    for (QWidget* child : full_only_) child->setVisible(!compact && (child != boost_ || Check(1011)->isChecked()));
}

void CSettingsDlg::OnOK()
{
    // The check below reads what was just saved. With call switching on and no number, the dialog
    // stays open after the message and a running test goes on.
    SaveSettings();
    const CEnvironment& env = CEnvironment::GetInstance();
    if (env.OneKeyToPhone && env.PhoneNo.empty()) {
        hooks_.message_box(GetDesktopString("CMyMsgBoxDlg", "STRING_TIPS"),
                           GetDesktopString("CMyMsgBoxDlg", "STRING_TRANSFER_NUMBER_EMPTY"), 0);
        return;
    }
    stop_test();
    hide();
}

void CSettingsDlg::OnCancel()
{
    stop_test();
    hide();
}

void CSettingsDlg::stop_test()
{
    // Without a running test the tester is left alone, and the note of a start that failed stays
    // on the line.
    if (!mic_test_running_ && !speaker_test_running_) return;
    tester_->Stop();
    mic_test_running_ = speaker_test_running_ = false;
    Button(905)->setText(text("BTN_CAPTUREAUDIO_TEST"));
    Button(906)->setText(text("BTN_RENDERAUDIO_TEST"));
    Button(905)->setEnabled(true);
    Button(906)->setEnabled(true);
    test_line_->clear();
    test_line_->setToolTip(QString());
}

// The whole text in the tooltip (and the log, for a failure); on the line, names too long to fit are
// shortened, so that what happened stays readable.
bool CSettingsDlg::show_test_note(const audioDeviceTest::TestNote& note)
{
    const QString device = QString::fromStdString(note.device), speaker = QString::fromStdString(note.speaker);
    const QString whole = said(note, device, speaker);
    const QFontMetrics metrics(test_line_->font());
    // Room left for each name once the sentence without names is measured. On a 222 pixel line
    // with 102 pixels of words, one name gets 120 and two names get 60 each.
    const int room = (test_line_->width() - metrics.horizontalAdvance(said(note, {}, {}))) / (speaker.isEmpty() ? 1 : 2);
    const auto shortened = [&](const QString& name) { return metrics.elidedText(name, Qt::ElideMiddle, room); };
    // The outer shortening is still needed: a refusal's detail is not cut by the name limit and
    // can overrun the line by itself.
    test_line_->setText(metrics.elidedText(said(note, shortened(device), shortened(speaker)), Qt::ElideRight,
                                           test_line_->width()));
    test_line_->setToolTip(whole);
    const bool running = note.outcome == audioDeviceTest::TestNote::kRunning;
    if (!running) WriteGuiLog(whole.toStdString());
    return running;
}

void CSettingsDlg::OnTestMic()
{
    if (mic_test_running_) {
        stop_test();
        return;
    }
    // The speaker goes first and the microphone second. If the start fails, flags and buttons stay
    // as they were, so the agent can try again.
    if (!show_test_note(tester_->TestRecord(selected(List(344)), selected(List(338))))) return;
    mic_test_running_ = true;
    Button(905)->setText(text("STOP_TEST"));
    // Locking the other button keeps the two tests from overlapping on the one tester; stop_test
    // unlocks it.
    Button(906)->setEnabled(false);
}

void CSettingsDlg::OnTestSpeaker()
{
    if (speaker_test_running_) {
        stop_test();
        return;
    }
    if (!show_test_note(tester_->TestPlayOut(selected(List(344))))) return;
    speaker_test_running_ = true;
    Button(906)->setText(text("STOP_TEST"));
    Button(905)->setEnabled(false);
}

void CSettingsDlg::OnBeepListen()
{
    // The third ring plays 3800 for 480 ms. The fourth uses the edits as typed, so it can be heard
    // before it is saved.
    const int ring = ring_index();
    if (ring < 3)
        beeper_->Play(kBuzzerHz, kBuzzerMs[ring]);
    else
        beeper_->Play(leading_int(Edit(733)->text()), leading_int(Edit(734)->text()));
}

void CSettingsDlg::update_ring_controls()
{
    const bool buzzer = Check(592)->isChecked();
    for (QAbstractButton* radio : rings_->buttons()) radio->setEnabled(buzzer);  // and button 754
    Button(754)->setEnabled(buzzer);
    // Frequency and length can be edited only for the fourth ring, index 3, and only while the
    // buzzer is on.
    Edit(733)->setEnabled(buzzer && ring_index() == 3);
    Edit(734)->setEnabled(buzzer && ring_index() == 3);
}

void CSettingsDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter does nothing; Escape is the dialog's Cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    // QDialog would answer Enter by clicking its default button, which is why Enter stops above.
    // Escape passes on and ends in reject(), which is OnCancel.
    CBkDialog::keyPressEvent(event);
}

void CSettingsDlg::mousePressEvent(QMouseEvent* event)
{
    drag_.press(*this, *event);
    CBkDialog::mousePressEvent(event);
}

void CSettingsDlg::mouseMoveEvent(QMouseEvent* event)
{
    drag_.move(*this, *event);
    CBkDialog::mouseMoveEvent(event);
}
