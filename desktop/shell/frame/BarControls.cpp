/*
 * Holds the bars' controls as constant rows and answers questions about them by id. CMainFrame
 * walks the rows once to create a widget for each, with its images, caption, tool tip and
 * shortcut, and later looks rows up again to place some controls for the window's width. Places
 * stay in dialog units in the table and become pixels only through BarPixels, so a changed row
 * reaches both the first placing and the later layout, except where the layout uses fixed pixels.
 */
#include "desktop/shell/frame/BarControls.h"

#include "desktop/controls/DesktopTexts.h"

namespace {

constexpr const char* kCaptionSection = "CMainFrameButtons";

using K = ControlKind;
constexpr BarId T = BarId::Tool, A = BarId::Address, B = BarId::Tab, S = BarId::Status;

// Row order is also stacking order: CMainFrame creates the widgets in this order, and a later
// sibling lies over an earlier one. Buttons may share a slot, with the hidden flag choosing which
// shows first: 481 and 500 both sit at {281, 3, 30, 29}, and only 481 starts visible. Ids must be
// unique, since they key CMainFrame's map. It also casts some rows by id, such as 437 and 519, to
// QLabel, so those must stay a Label, Picture or Line. Two rows with the same accelerator would
// make the shortcut ambiguous, and neither command would run.
const std::vector<BarControl> kControls = {
    // Tool bar, template 230.
    {543, T, K::Picture, nullptr, nullptr, nullptr, {0, 0, 40, 40}, false},
    {457, T, K::Picture, nullptr, nullptr, nullptr, {37, 11, 59, 15}, false},
    {460, T, K::Clock, nullptr, nullptr, nullptr, {37, 22, 52, 13}, false},
    {545, T, K::Picture, nullptr, nullptr, nullptr, {106, 5, 31, 23}, false},
    {437, T, K::Label, nullptr, nullptr, nullptr, {792, 23, 148, 13}, false},
    {365, T, K::ResButton, "40/41/42/0", "MINTOTASK", nullptr, {856, 1, 20, 10}, false},
    {374, T, K::ImageButton, "public/缩小", "CLOSE", nullptr, {881, 1, 20, 10}, false},
    {502, T, K::ResButton, "400/401/402/0", "EXIT", "Alt+Q", {920, 1, 20, 12}, false},
    {518, T, K::NumberEdit, nullptr, nullptr, nullptr, {113, 11, 97, 13}, false},
    {458, T, K::ResButton, "125/126/124/0", "PHONENUMBER", nullptr, {788, 0, 20, 10}, true},
    {337, T, K::ResButton, "288/456/456/0", "PHONEKEYBOARD", nullptr, {239, 23, 21, 14}, false},
    {787, T, K::ResButton, "781/780/780/800", "OUTDIALAGENT", nullptr, {241, 6, 21, 14}, false},
    {481, T, K::ImageButton, "拨号", "OUTDIAL", "Ctrl+Return", {281, 3, 30, 29}, false},
    {500, T, K::ImageButton, "保持", "HOLD", "Alt+H", {281, 3, 30, 29}, true},
    {487, T, K::ImageButton, "接听", "OFFHOOK", "Alt+Return", {282, 3, 30, 30}, true},
    {483, T, K::ImageButton, "小休", "PARK", "Alt+B", {310, 5, 30, 29}, false},
    {504, T, K::ImageButton, "工作", "UNPARK", "Alt+W", {310, 3, 30, 30}, true},
    {485, T, K::ImageButton, "挂断", "ONHOOK", "Esc", {339, 5, 30, 29}, false},
    {506, T, K::ImageButton, "恢复", "UNHOLD", "Alt+R", {340, 3, 30, 30}, true},
    {495, T, K::ImageButton, "处理", "PROCESS", "Alt+P", {339, 3, 30, 30}, true},
    {488, T, K::ImageButton, "转移", "TRANSFER", "Alt+T", {367, 5, 30, 29}, false},
    {577, T, K::ImageButton, "切到电话", "AUTOTRANSFER", nullptr, {395, 3, 30, 29}, false},
    {576, T, K::ImageButton, "配置", "SETTING", nullptr, {424, 5, 30, 29}, false},
    {325, T, K::ImageButton, "耳机音量", "VOLUMEEARPHONE", nullptr, {452, 5, 30, 29}, false},
    {335, T, K::ImageButton, "麦克音量", "VOLUMEMIC", nullptr, {481, 5, 30, 29}, false},
    {737, T, K::ImageButton, "禁音", "WHISHTOCLIENT", nullptr, {511, 5, 30, 29}, false},
    {738, T, K::ImageButton, "取消禁音", "NOWHISHTOCLIENT", nullptr, {503, 3, 37, 30}, true},
    {749, T, K::ImageButton, "复位", "RESET", nullptr, {718, 5, 30, 29}, false},
    {785, T, K::ImageButton, "业务", "MAINWEB", nullptr, {540, 5, 30, 29}, false},
    {756, T, K::ImageButton, "二次验证", "TWICECHECK", nullptr, {627, 3, 30, 29}, false},
    {491, T, K::ImageButton, "短信", "NODE", nullptr, {657, 5, 30, 29}, false},
    {477, T, K::ImageButton, "监听", "MONITOR", nullptr, {598, 5, 30, 29}, false},
    {478, T, K::ImageButton, "停止监听", "UNMONITOR", nullptr, {598, 3, 30, 30}, true},
    {496, T, K::ImageButton, "完成", "UNPROCESS", "Alt+F", {340, 3, 30, 30}, true},
    {578, T, K::ImageButton, "转到IVR", "TRANSFERTOIVR", nullptr, {621, 3, 37, 30}, true},
    {854, T, K::ImageButton, "三方会议", "STARTCONFERENCE", nullptr, {687, 5, 30, 29}, false},
    {855, T, K::ImageButton, "结束会议", "ENDCONFERENCE", nullptr, {687, 3, 30, 30}, false},
    {1080, T, K::ImageButton, "隐藏视频", "VIDEOHIDE", nullptr, {572, 6, 30, 29}, true},
    {751, T, K::ImageButton, "显示视频", "VIDEOSHOW", nullptr, {572, 1, 30, 29}, false},
    // Address bar, template 234.
    {573, A, K::Line, nullptr, nullptr, nullptr, {0, 0, 583, 22}, true},
    {355, A, K::ResButton, "942/942/941/941", "PREVPAGE", nullptr, {2, 1, 21, 19}, false},
    {356, A, K::ResButton, "943/943/944/944", "NEXTPAGE", nullptr, {24, 1, 21, 19}, false},
    {383, A, K::ResButton, "945/946/946/946", "REFRESH", nullptr, {46, 1, 21, 19}, false},
    {384, A, K::ResButton, "947/948/948/948", "STOP", nullptr, {68, 1, 21, 19}, false},
    {542, A, K::Line, nullptr, nullptr, nullptr, {91, 4, 1, 15}, false},
    {398, A, K::AddressEdit, nullptr, "URLEDIT", nullptr, {92, 4, 470, 14}, false},
    {393, A, K::TextButton, nullptr, nullptr, nullptr, {541, 2, 17, 17}, true},
    {399, A, K::KitButton, "254", "GOTO", nullptr, {563, 2, 17, 17}, true},
    // Tab bar, template 217: the tab bar places its buttons itself.
    {507, B, K::KitButton, "58/71/71/58", "PREVWEBTAB", "Ctrl+Left", {282, 1, 12, 14}, true},
    {493, B, K::KitButton, "70/68/68/70", "NEXTWEBTAB", "Ctrl+Right", {294, 1, 12, 14}, true},
    {508, B, K::KitButton, "67/65/66/67", "FIRSTWEBTAB", "Ctrl+Up", {270, 1, 12, 14}, true},
    {511, B, K::KitButton, "62/63/63/62", "LASTWEBTAB", "Ctrl+Down", {306, 1, 12, 14}, true},
    {510, B, K::ResButton, "947/948/948/948", "CLOSEALLWEBTAB", nullptr, {318, 1, 12, 14}, false},
    // Status bar, template 232.
    {571, S, K::Line, nullptr, nullptr, nullptr, {493, 3, 1, 11}, false},
    {519, S, K::Label, nullptr, nullptr, nullptr, {499, 4, 73, 11}, false},
    {549, S, K::Label, nullptr, nullptr, nullptr, {582, 4, 77, 11}, false},
    {572, S, K::Line, nullptr, nullptr, nullptr, {576, 3, 1, 11}, false},
    {838, S, K::Picture, nullptr, nullptr, nullptr, {664, 2, 13, 11}, false},
    {938, S, K::Label, nullptr, nullptr, nullptr, {11, 4, 386, 10}, false},
    {939, S, K::Label, nullptr, nullptr, nullptr, {357, 4, 12, 11}, true},
    {950, S, K::Line, nullptr, nullptr, nullptr, {405, 3, 1, 11}, false},
    {940, S, K::FlashButton, nullptr, nullptr, nullptr, {410, 1, 13, 13}, false},
    {1086, S, K::Line, nullptr, nullptr, nullptr, {428, 3, 1, 11}, false},
    {459, S, K::TextButton, nullptr, "OPENDATAFOLDER", nullptr, {436, 1, 49, 13}, false},
};

}  // namespace

const std::vector<BarControl>& BarControls()
{
    // The table is built during static initialisation, so other static initialisers must not rely
    // on it. References to it, and pointers to its rows, then stay valid until the program ends.
    return kControls;
}

// Knows only ids from the table: 512, the tab control that CMainFrame adds to its own map, gives
// nullptr here. CMainFrame's layout uses the result without a test, so the rows it names there
// must remain.
const BarControl* FindBarControl(int id)
{
    for (const BarControl& c : kControls)
        if (c.id == id) return &c;
    return nullptr;
}

int BarPixels(int dlu)
{
    return dlu * 3 / 2;
}

QRect BarPixels(const QRect& dlu)
{
    // Position and size are rounded separately, so a right or bottom edge can fall one pixel short
    // of the converted edge: x 37 and width 59 give 55 + 88 = 143, while 96 units convert to 144.
    return QRect(BarPixels(dlu.x()), BarPixels(dlu.y()), BarPixels(dlu.width()), BarPixels(dlu.height()));
}

QString ButtonCaption(int id)
{
    // The key is the plain decimal id, "502" for button 502, so a changed id in the table needs
    // its caption entry changed too.
    return QString::fromStdString(GetDesktopString(kCaptionSection, std::to_string(id)));
}
