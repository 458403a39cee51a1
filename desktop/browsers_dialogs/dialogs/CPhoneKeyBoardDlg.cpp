#include "desktop/browsers_dialogs/dialogs/CPhoneKeyBoardDlg.h"

#include "desktop/browsers_dialogs/dialogs/AgentPanel.h"
#include "desktop/browsers_dialogs/dialogs/DialogKit.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/controls/DesktopTexts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

using namespace call_dialogs;

namespace {

constexpr const char* kSection = "CPhoneKeyBoardDlg";
constexpr int kColumns[3] = {16, 73, 130};
constexpr int kRows[5] = {6, 52, 98, 144, 190};

struct key_row {
    int id;
    char character;  // 0: not a character key
    int normal, active;
    int row, column;
    const char* caption_key;  // the caption while the key has no image
};

constexpr key_row kKeys[] = {
    {441, '1', 966, 967, 0, 0, nullptr}, {442, '2', 968, 969, 0, 1, nullptr}, {443, '3', 970, 971, 0, 2, nullptr},
    {444, '4', 972, 973, 1, 0, nullptr}, {445, '5', 974, 975, 1, 1, nullptr}, {446, '6', 976, 977, 1, 2, nullptr},
    {447, '7', 978, 979, 2, 0, nullptr}, {448, '8', 980, 981, 2, 1, nullptr}, {449, '9', 982, 983, 2, 2, nullptr},
    {450, '*', 984, 985, 3, 0, nullptr}, {451, '0', 964, 965, 3, 1, nullptr}, {452, '#', 990, 991, 3, 2, nullptr},
    {747, 0, 986, 987, 4, 0, "BTN_BACKSPACE"}, {746, 0, 962, 963, 4, 1, "BTN_CLOSE"}, {748, 0, 988, 989, 4, 2, "BTN_CLEAR"},
};

// The pad's key that a typed key acts as, 0 for none: digits, star and hash as typed or from the
// numeric keypad (whose "+" is the hash), and Backspace; a key held with Ctrl, Alt or Meta is the main
// window's.
int pad_key(const QKeyEvent& event)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return 0;
    if (event.key() == Qt::Key_Backspace) return CPhoneKeyBoardDlg::kBackspace;
    const bool keypad_plus = event.key() == Qt::Key_Plus && (event.modifiers() & Qt::KeypadModifier);
    const int key = keypad_plus ? Qt::Key_NumberSign : event.key();
    for (const key_row& k : kKeys) {
        if (k.character != 0 && key == k.character) return k.id;  // Qt's codes of these keys are their characters
    }
    return 0;
}

QImage key_image(int id) { return PackageImage(kSection, std::to_string(id) + ".bmp"); }

}  // namespace

CPhoneKeyBoardDlg::CPhoneKeyBoardDlg(IAgentPanel& panel, QLineEdit& number_edit, QWidget* parent)
    : CMyBkDialog(parent), panel_(panel), number_edit_(number_edit)
{
    SkinDialog(this, kTemplate);
    setFixedSize(kWidth, kHeight);
    for (const key_row& k : kKeys) {
        const QImage active = key_image(k.active);
        // A character key shows its character over the image; the others show theirs only without one.
        const QString caption = k.character ? QString(QChar(k.character)) : Text(kSection, k.caption_key);
        CXPBitmapButton* key = ImageButton(this, k.id, key_image(k.normal), active, active, caption,
                                           QRect(kColumns[k.column], kRows[k.row], kKey, kKey));
        if (k.character) key->setText(caption);
        key->setFocusPolicy(Qt::NoFocus);
        keys_[k.id] = key;
        connect(key, &QPushButton::clicked, this, [this, k] {
            if (k.character) {
                PressKey(k.character);
            } else if (k.id == kBackspace) {
                number_edit_.backspace();
            } else if (k.id == kClear) {
                number_edit_.selectAll();
                number_edit_.backspace();
            } else {
                emit command(kToggleCommand);
            }
        });
    }
}

CXPBitmapButton* CPhoneKeyBoardDlg::Key(int id) const
{
    const auto found = keys_.find(id);
    return found == keys_.end() ? nullptr : found->second;
}

// The tone goes whatever the agent's state: the control decides what to do with it.
void CPhoneKeyBoardDlg::PressKey(char c)
{
    panel_.ActionSendDTMF(static_cast<int16_t>(c));
    QString number = number_edit_.text();
    if (number.toStdString() == NumberPlaceholder()) number.clear();
    number_edit_.setText(number + QChar(c));
    number_edit_.setCursorPosition(static_cast<int>(number_edit_.text().size()));
}

void CPhoneKeyBoardDlg::keyPressEvent(QKeyEvent* event)
{
    if (const int id = pad_key(*event)) return keys_.at(id)->click();
    if (event->key() == Qt::Key_Escape) return hide();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    CMyBkDialog::keyPressEvent(event);
}

void CPhoneKeyBoardDlg::showEvent(QShowEvent* event)
{
    QWidget* focus = QApplication::focusWidget();
    return_to_ = focus && !isAncestorOf(focus) && focus != this ? focus : nullptr;
    CMyBkDialog::showEvent(event);
}

// The keys go back where they were when the pad had them, unless a press outside it took them elsewhere.
void CPhoneKeyBoardDlg::hideEvent(QHideEvent* event)
{
    const bool had_keys = isActiveWindow() && QGuiApplication::mouseButtons() == Qt::NoButton;
    CMyBkDialog::hideEvent(event);
    if (!had_keys || !return_to_ || !return_to_->isVisible() || !return_to_->isEnabled()) return;
    return_to_->activateWindow();
    return_to_->setFocus(Qt::OtherFocusReason);
}
