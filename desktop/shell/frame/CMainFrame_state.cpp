// What the tool bar and the status line show of the agent: the state lamp and clock, the queue, the
// network quality, the agent's name, and the tool bar's arrangement for the agent's channels.

#include "desktop/shell/frame/CMainFrame.h"

#include "desktop/shell/frame/BarControls.h"
#include "desktop/shell/frame/CommandStates.h"
#include "desktop/shell/frame/FrameButton.h"
#include "desktop/shell/frame/FrameImages.h"
#include "desktop/shell/frame/StateDisplay.h"
#include "desktop/shell/session/AgentSession.h"

#include "desktop/controls/CDigistring.h"
#include "desktop/controls/CPPToolTip.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/OssSetting.h"
#include "desktop/foundation/SkinResources.h"
#include "desktop/foundation/Utilities.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

constexpr int kRinging = 2;
constexpr const char* kRingLitLamp = "lamp_来电振铃闪动.bmp";
constexpr int kSlotSize = 44, kSlotStep = 49, kSlotTop = 9;
constexpr int kPhoneSlotsLeft = 374, kChatSlotsLeft = 160;
constexpr int kSlotGap = 8, kLabelPadding = 4, kRightMargin = 15;
constexpr size_t kNameChars = 14;
constexpr int kFirstRole = 2, kLastRole = 5;  // agent, team leader, supervisor, owner
// The network indicator's pictures: no report, then levels 1 to 4 (good, fair, poor, bad).
constexpr int kNoNetworkReport = 347;
constexpr int kNetworkLevelBitmaps[] = {349, 348, 345, 345};

QString cut(const QString& s, size_t keep)
{
    return static_cast<size_t>(s.size()) > keep ? s.left(static_cast<qsizetype>(keep)) + ".." : s;
}

}  // namespace

void CMainFrame::SetAgentState(int state)
{
    const StateLook* look = LookOf(state);
    if (!look) return;
    const int previous = state_;
    state_ = state;
    ring_timer_.stop();
    clock_over_ = false;
    state_clock_->SetColor(kClockOff, kClockOn);
    if (state != kParkingState) park_reason_.clear();
    show_state_lamp(look->lamp);
    if (net_level_ == 0 || !look->in_call) show_no_network_report();
    if (state == kRinging) {
        ring_lit_ = false;
        ring_timer_.start();
    }
    if (ClockContinues(previous, state)) {
        ++clock_seconds_;
    } else {
        clock_seconds_ = 0;
        state_clock_->SetText("00:00:00");
    }
    if (look->clock) clock_timer_.start();
    else clock_timer_.stop();
}

void CMainFrame::SetParkReason(const QString& reason) { park_reason_ = reason; }

// The lamp picture with the state's name (and the chosen rest reason) in it, and the same as its tip.
void CMainFrame::show_state_lamp(const char* lamp)
{
    const StateLook* look = LookOf(state_);
    const QString name = QString::fromStdString(GetDesktopString("CMainFrame", look->name_key));
    const QStringList words =
        StateWords(name, park_reason_, QString::fromStdString(GetDesktopString("PUBLIC", "COLON")));
    state_lamp_->setPixmap(QPixmap::fromImage(DrawStateLamp(LampImage(lamp), words, state_lamp_->font(),
                                                            state_ == kNoLoginState)));
    state_lamp_->setToolTip(words.front());
}

void CMainFrame::on_ring_blink()
{
    show_state_lamp(ring_lit_ ? kRingLitLamp : LookOf(kRinging)->lamp);
    ring_lit_ = !ring_lit_;
}

// No network report (yet, or for 10 s): the indicator says whether a call is there to measure.
void CMainFrame::show_no_network_report()
{
    net_level_ = 0;
    const std::string call = LookOf(state_)->in_call ? "_CALL" : "";
    show_network("STATIC_NET_STATUS" + call, "NET_TIP" + call, kNoNetworkReport);
}

// The words, the picture and the tip that says what they mean, on the text and the picture alike.
void CMainFrame::show_network(const std::string& text_key, const std::string& tip_key, int bitmap)
{
    const QString tip = QString::fromStdString(GetDesktopString("CMainFrame", tip_key));
    net_label_->setText(QString::fromStdString(GetDesktopString("CMainFrame", text_key)));
    net_label_->setToolTip(tip);
    net_picture_->setPixmap(QPixmap::fromImage(GetGlobalBitmap(bitmap)));
    net_picture_->setToolTip(tip);
}

void CMainFrame::on_clock_tick()
{
    ++clock_seconds_;
    const int talk = session_->m_nRemindFirst, handle = session_->m_nRemindSecond;
    const Overtime over = OvertimeOf(state_, clock_seconds_, talk, handle);
    if (over != Overtime::None) {
        clock_over_ = true;
        state_clock_->SetColor(kOverOff, kOverOn);
    }
    if (over != Overtime::None && FirstSecondOver(clock_seconds_, talk, handle)) {
        const char* key = over == Overtime::Talking ? "HELP_TOOLTIP_TALKINGOVERTIME" : "HELP_TOOLTIP_HANDLEOVERTIME";
        const QPoint at = state_clock_->mapToGlobal(QPoint(state_clock_->width() / 2, state_clock_->height()));
        html_tip_->ShowHelpTooltip(at, QString("<font color=red weight=bold size=18>%1</font>")
                                           .arg(QString::fromStdString(GetDesktopString("HelpTooltip", key))));
        if (over == Overtime::Handling) PlayOvertimeAlert(this, GetAppDirectory());
        if (isMinimized()) showNormal();
    }
    state_clock_->SetText(QString::asprintf("%02d:%02d:%02d", clock_seconds_ / 3600, clock_seconds_ / 60 % 60,
                                            clock_seconds_ % 60));
}

void CMainFrame::ShowQueueCount(int count)
{
    queue_label_->setText(QString::fromStdString(GetDesktopString("CMainFrame", "STATIC_QUEUE") +
                                                 GetDesktopString("PUBLIC", "COLON")) +
                          QString::number(count));
}

// The loss rate as the control reports it ("12.50%"): levels 1 to 4, the indicator and its text.
void CMainFrame::on_net_status(const std::string& rate)
{
    net_timer_.start();
    bool number = false;
    const double value = QString::fromStdString(rate.substr(0, rate.find('%'))).toDouble(&number);
    const double loss = number ? value : 0;
    const int level = loss <= 5 ? 1 : loss <= 20 ? 2 : loss <= 90 ? 3 : 4;
    if (level == net_level_) return;
    net_level_ = level;
    const std::string n = std::to_string(level);
    show_network("STATIC_NET_STATUS" + n, "NET_TIP" + n, kNetworkLevelBitmaps[level - 1]);
}

void CMainFrame::UpdateAgentLabel()
{
    const AgentSession& s = *session_;
    QString account = QString::fromStdString(s.m_strAccount);
    const qsizetype at = account.indexOf('@');
    if (at > 0) account = account.left(at);
    if (static_cast<size_t>(account.size()) >= kNameChars + 1) account = account.left(kNameChars) + "..";
    const QString name = cut(QString::fromStdString(s.m_strDisplayAccount), kNameChars);
    const QString role = s.m_nRole >= kFirstRole && s.m_nRole <= kLastRole
                             ? QString::fromStdString(GetDesktopString("CMainFrame", "ROLE_" + std::to_string(s.m_nRole)))
                             : QString();
    agent_label_->setText(QString("%1: %2%3").arg(name, account, role));
}

// The tool bar for the agent's channels: with the phone every call button in its slot, otherwise only
// what serves the online service. Transfer to IVR has a slot of its own after video, monitor and second
// verification: sharing the last of theirs drew it over a button shown at the same time. The slots end
// before the window buttons and the agent label, which takes the width of its text at the bar's
// right: on a narrow window the slots close up rather than run under them.
int CMainFrame::ArrangeToolbar()
{
    const AgentSession& s = *session_;
    const tambra::OssSetting& oss = tambra::OssSetting::Instance();
    m_nToolbarMode = ToolbarModeOf(oss.fetched, oss.phoneChannel, oss.package, m_bPhoneChannel, m_bWebChatEnabled);
    if (oss.fetched) {
        const auto bit = [](bool on) { return std::string(on ? "1" : "0"); };
        WriteGuiLog("优先使用Oss开关,m_phone_channel=" + bit(oss.phoneChannel) + ",m_customer_online_service=" +
                    bit(oss.package) + ",video_channel=" + bit(oss.videoChannel));
    }
    slots_left_ = m_nToolbarMode == 0 ? kPhoneSlotsLeft : kChatSlotsLeft;
    std::vector<std::vector<int>>& places = slot_places_;
    places.clear();
    const auto show = [&](std::initializer_list<int> ids, bool on) {
        for (int id : ids) controls_[id]->setVisible(on);
    };
    if (m_nToolbarMode == 0) {
        show({518, 787, 337, 545}, true);
        places = {{481, 500, 487}, {483, 504}, {485, 506, 495, 496}, {488}, {577}, {576}, {325}, {335}, {737, 738},
                 {785}, {751, 1080}};
        show({488, 577, 737}, true);
        show({477}, s.m_nRole != 2);
        show({478}, false);
        if (s.m_nRole != 2) places.push_back({477, 478});
        const bool verification = s.m_nIvrReturn == 2 || (s.m_nIvrReturn >= 5 && s.m_nIvrReturn <= 7);
        if (verification) places.push_back({756});
        show({756}, verification);
        places.push_back({578});
        if (s.m_bSmsEnabled) places.push_back({491});
        show({491}, s.m_bSmsEnabled);  // a button without a slot would stand at its template's place
        places.push_back({854, 855});
        show({854}, s.m_bCanConference);
        show({855}, false);
        places.push_back({749});
    } else {
        show({518, 787, 337, 545}, false);
        controls_[487]->setGeometry(0, 0, 0, 0);
        show({488, 577, 737, 738, 477, 478, 756, 578, 854, 855}, false);
        places = {{483, 504, 485, 496}, {576}, {325}, {335}, {785}, {751, 1080}};
        if (s.m_bSmsEnabled) places.push_back({491});
        show({491}, s.m_bSmsEnabled);
        places.push_back({749});
    }
    place_slots();
    return m_nToolbarMode;
}

// The bar's right-hand controls at the window's present width, then the slots up to them.
void CMainFrame::place_slots()
{
    layout_bar_controls(width());
    if (slot_places_.empty()) return;
    const int right = std::min(fit_agent_label(), controls_[365]->x());
    const int count = static_cast<int>(slot_places_.size());
    const int room = right - kSlotGap - slots_left_;
    const int step = std::min(kSlotStep, room / count);
    const int size = std::min(kSlotSize, step - 1);
    std::vector<FrameButton*> buttons;
    QStringList captions;
    std::vector<FrameButton::Slot> row;
    for (const std::vector<int>& place : slot_places_) {
        row.emplace_back();
        for (int id : place) {
            auto* b = static_cast<FrameButton*>(controls_[id]);
            buttons.push_back(b);
            captions << b->text();
            row.back().captions << b->text();
            row.back().least = std::max(row.back().least, b->CurrentImage().width());
        }
    }
    // One type size for every caption of the bar, the largest at which they all fit their slots. Where
    // the slots stand apart, the gap keeps neighbouring captions apart and the letters may take the
    // button's whole width. Where equal slots would cut a caption, each slot takes the width its
    // captions need; a caption that fits even so at none is elided.
    const int margin = step - size > 1 ? 0 : FrameButton::kCaptionMargin;
    const int pixels = FrameButton::FittingCaptionPixels(captions, buttons.front()->font(), size - 2 * margin);
    QFont font = buttons.front()->font();
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    const bool all_whole = std::all_of(captions.begin(), captions.end(),
                                       [&](const QString& c) { return metrics.horizontalAdvance(c) <= size - 2 * margin; });
    const std::optional<FrameButton::SlotRow> fitted =
        all_whole ? std::nullopt : std::optional(FrameButton::FitSlotRow(row, buttons.front()->font(), room, kSlotStep));
    int x = slots_left_;
    for (size_t k = 0; k < slot_places_.size(); ++k) {
        const int width = fitted ? fitted->steps[k] - 1 : size;
        for (int id : slot_places_[k]) controls_[id]->setGeometry(x, kSlotTop, width, kSlotSize);
        x += fitted ? fitted->steps[k] : step;
    }
    for (FrameButton* b : buttons) {
        if (fitted) b->SetCaptionPixels(fitted->pixels, FrameButton::kCaptionMargin);
        else b->SetCaptionPixels(pixels, margin);
    }
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    place_slots();
}

// The agent label as wide as its text (at most its template's width), at the bar's right; its left edge.
int CMainFrame::fit_agent_label()
{
    const QRect templ = BarPixels(FindBarControl(437)->dlu);
    const int text = agent_label_->fontMetrics().horizontalAdvance(agent_label_->text()) + kLabelPadding;
    const int w = std::min(templ.width(), text);
    agent_label_->setGeometry(width() - w - kRightMargin, templ.top(), w, templ.height());
    return agent_label_->x();
}
