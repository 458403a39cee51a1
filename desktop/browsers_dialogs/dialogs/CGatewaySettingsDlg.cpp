/*
 * Moves caller numbers between an offered and a chosen list and reports the chosen ones to the
 * service. LoadTrunks keeps the raw trunk text, adds the numbers that neither list holds yet, then
 * selects the active ones and moves them across through the same path as the ">>" button.
 * SaveTrunks builds its answer from that kept text and the chosen list, so the answer refers to
 * the text loaded last. Both move buttons share one helper, which keeps a number from being listed
 * twice on its new side.
 */
#include "desktop/browsers_dialogs/dialogs/CGatewaySettingsDlg.h"

#include "desktop/browsers_dialogs/dialogs/AgentPanel.h"
#include "desktop/browsers_dialogs/dialogs/DialogKit.h"
#include "desktop/browsers_dialogs/dialogs/TrunkChoice.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>

using namespace call_dialogs;

namespace {

constexpr const char* kSection = "CGatewaySettingsDlg";
constexpr int kTemplateWidth = 192, kTemplateHeight = 221;
constexpr int kEdge = 12;

QListWidget* number_list(QWidget* parent, int id, const QRect& where)
{
    // The parent owns the list and deletes it with the dialog.
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::number(id));
    // Several rows can be selected at once, by the agent or by LoadTrunks, and move_selected takes
    // them all in one pass.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setGeometry(where);
    return list;
}

bool holds(const QListWidget* list, const QString& text)
{
    return !list->findItems(text, Qt::MatchExactly).isEmpty();
}

// Every selected line goes, in order, to the other list unless that one holds it already.
void move_selected(QListWidget* from, QListWidget* to)
{
    // The row advances past a kept line only, because taking a line out shifts the later ones up.
    // With A, B and C listed and A and B selected, row 0 gives up A, then B, and C is passed at
    // row 0.
    for (int row = 0; row < from->count();) {
        if (!from->item(row)->isSelected()) {
            ++row;
            continue;
        }
        // The text is copied before the item is deleted; takeItem hands over ownership, so the
        // delete is needed here.
        const QString text = from->item(row)->text().trimmed();
        delete from->takeItem(row);
        if (!holds(to, text)) to->addItem(text);
    }
}

}  // namespace

CGatewaySettingsDlg::CGatewaySettingsDlg(IAgentPanel& panel, QWidget* parent) : CBkDialog(parent), panel_(panel)
{
    SkinDialog(this, kTemplate);
    const int w = DluX(kTemplateWidth), h = DluY(kTemplateHeight);
    setFixedSize(w, h);
    const int inner = w - 2 * kEdge;
    // The 48 pixels between the lists hold a 36 pixel move button with a gap of 6 on both sides.
    const int list_width = (inner - 48) / 2;
    StaticText(this, "1027", Text(kSection, "STATIC_TITLE"), QRect(kEdge, 8, inner, 24), 14);
    StaticText(this, "offered_label", Text(kSection, "STATIC_OFFERED"), QRect(kEdge, 36, list_width, 48));
    StaticText(this, "chosen_label", Text(kSection, "STATIC_CHOSEN"), QRect(w - kEdge - list_width, 36, list_width, 48));
    const int list_top = 86, list_height = 140;
    offered_ = number_list(this, 1023, QRect(kEdge, list_top, list_width, list_height));
    chosen_ = number_list(this, 1028, QRect(w - kEdge - list_width, list_top, list_width, list_height));
    const int middle = kEdge + list_width + 6;
    auto* to_chosen = TextButton(this, 1030, ">>", QRect(middle, list_top + 40, 36, 26));
    auto* to_offered = TextButton(this, 1031, "<<", QRect(middle, list_top + 80, 36, 26));
    connect(to_chosen, &QPushButton::clicked, this, &CGatewaySettingsDlg::MoveToChosen);
    connect(to_offered, &QPushButton::clicked, this, &CGatewaySettingsDlg::MoveToOffered);
    const int button_top = h - 12 - 28;
    const int explain_top = list_top + list_height + 8;
    StaticText(this, "explanation", Text(kSection, "STATIC_EXPLAIN"), QRect(kEdge, explain_top, inner, button_top - explain_top - 6));
    // Three equal buttons share the width left after two gaps of 8.
    const int bw = (inner - 16) / 3;
    auto* save = TextButton(this, 1024, Text(kSection, "BTN_SAVE"), QRect(kEdge, button_top, bw, 28));
    auto* ok = TextButton(this, 1025, Text(kSection, "BTN_OK"), QRect(kEdge + bw + 8, button_top, bw, 28));
    auto* cancel = TextButton(this, 1026, Text(kSection, "BTN_CANCEL"), QRect(kEdge + 2 * (bw + 8), button_top, bw, 28));
    connect(save, &QPushButton::clicked, this, [this] { SaveTrunks(true); });
    connect(ok, &QPushButton::clicked, this, [this] { SaveTrunks(false); });
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);
}

void CGatewaySettingsDlg::LoadTrunks(const std::string& text)
{
    // The text is kept even when it turns out unusable, so SaveTrunks judges the newest text and
    // not an earlier one.
    trunks_ = text;
    const TrunkOffer offer = ReadTrunks(text);
    if (!offer.usable) return;
    // A number stands in one of the lists only: one chosen before stays chosen.
    for (const std::string& number : offer.numbers) {
        const QString n = QString::fromStdString(number);
        if (!holds(offered_, n) && !holds(chosen_, n)) offered_->addItem(n);
    }
    // Whatever the agent had selected is dropped first; otherwise MoveToChosen below would carry
    // it over along with the active numbers.
    offered_->clearSelection();
    for (const std::string& number : offer.active) {
        // A number that already stands in the chosen list is not found here, so it simply stays
        // where it is.
        for (QListWidgetItem* item : offered_->findItems(QString::fromStdString(number), Qt::MatchExactly)) {
            item->setSelected(true);
        }
    }
    MoveToChosen();
    // The probe is tested before it is called, since calling an empty std::function throws.
    if (offer.modified && main_visible_ && main_visible_()) {
        emit trunksChangedTip("<font color=red>" + Text(kSection, "STRING_TRUNKS_CHANGED").toStdString() + "</font>\n" +
                              GetDesktopString("HelpTooltip", "HELP_TOOLTIP_TRYAGAIN") + "\n\n");
    }
}

void CGatewaySettingsDlg::MoveToChosen() { move_selected(offered_, chosen_); }

void CGatewaySettingsDlg::MoveToOffered() { move_selected(chosen_, offered_); }

// Collects the chosen numbers in list order. When TrunkChoiceJson yields no text nothing is sent,
// but the dialog hides all the same.
void CGatewaySettingsDlg::SaveTrunks(bool save)
{
    std::vector<std::string> chosen;
    for (int row = 0; row < chosen_->count(); ++row) chosen.push_back(chosen_->item(row)->text().toStdString());
    if (const std::optional<std::string> json = TrunkChoiceJson(trunks_, chosen, save)) panel_.ActionSendCmd(kTrunksFromGui, *json);
    hide();
}

// Returning before the base class is reached keeps Enter from pressing a default button, as
// QDialog would do.
void CGatewaySettingsDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter does nothing; Escape is the dialog's Cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    CBkDialog::keyPressEvent(event);
}
