#include "desktop/shell/CLoginNameHistoryDlg.h"

#include "desktop/controls/CShadeButtonST.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/Utilities.h"

#include <QKeyEvent>

#include <algorithm>
#include <filesystem>

namespace {

constexpr int kTemplate = 380;
constexpr int kClearId = 569;
constexpr int kBackground = 274;
constexpr QRgb kBorder = 0xD3DEC0;
constexpr int kShadeStyle = 2;

}  // namespace

CLoginNameHistoryDlg::CLoginNameHistoryDlg(const std::string& data_dir, QWidget* parent) : CMyBkDialog(parent)
{
    setObjectName(QString::number(kTemplate));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    SetBorderColor(QColor::fromRgb(kBorder));
    SetBitmap(ProgramBitmap(kBackground));
    file_.path = (std::filesystem::path(data_dir) / kHistoryFileName).string();
    file_.LoadLoginNameHistory();

    // Rows are built once: names added later show from the next start.
    for (const std::string& entry : file_.loginNameHistory) {
        if (static_cast<int>(names_.size()) == kMaxEntries) break;
        // An entry of an earlier version may carry "|" and a saved password: only the name is shown.
        const std::string name = entry.substr(0, entry.find('|'));
        auto* b = new CMyShadeButtonST(this, kShadeStyle);
        b->setAutoDefault(false);
        b->setObjectName(QString::number(kFirstNameId + static_cast<int>(names_.size())));
        b->setText(QString::fromStdString(name));
        b->setStyleSheet("text-align: left");
        connect(b, &QPushButton::clicked, this, [this, b] {
            emit picked(b->text());
            hide();
        });
        b->installEventFilter(this);
        names_.push_back(b);
    }
    // Made after the names, so that Tab goes down the list and reaches it last.
    clear_ = new CMyShadeButtonST(this, kShadeStyle);
    clear_->setAutoDefault(false);
    clear_->setObjectName(QString::number(kClearId));
    clear_->setText(QString::fromStdString(GetDesktopString("CLoginNameHistoryDlg", "BTN_LOGINNAME_CLEAR")));
    clear_->installEventFilter(this);
    connect(clear_, &QPushButton::clicked, this, &CLoginNameHistoryDlg::Clear);
    layout_rows();
}

void CLoginNameHistoryDlg::layout_rows()
{
    const int n = static_cast<int>(names_.size());
    for (int i = 0; i < n; ++i) names_[static_cast<size_t>(i)]->setGeometry(0, row_height_ * i, kWidth, row_height_);
    clear_->setGeometry(0, row_height_ * n, kWidth, row_height_);
    setFixedSize(kWidth, row_height_ * (n + 1) + 2);
}

// Each opening starts at the first name, whatever had the focus when the list last closed.
void CLoginNameHistoryDlg::showEvent(QShowEvent* event)
{
    CMyBkDialog::showEvent(event);
    if (names_.empty()) clear_->setFocus();
    else names_.front()->setFocus();
}

// Up and Down move among the names; Enter picks the focused name and does nothing on the clear
// button, so that a stray Enter never empties the list (Space presses whichever button has the focus).
// The rows see the keys first: a button takes the arrows for itself.
bool CLoginNameHistoryDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return CMyBkDialog::eventFilter(watched, event);
    const auto at = std::find(names_.begin(), names_.end(), watched);
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (at != names_.end()) (*at)->click();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The clear button stands under the last name.
        const auto row = at - names_.begin() + (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Up ? -1 : 1);
        if (row >= 0 && row < static_cast<std::ptrdiff_t>(names_.size())) names_[static_cast<size_t>(row)]->setFocus();
        return true;
    }
    default: return false;
    }
}

bool CLoginNameHistoryDlg::Acceptable(const std::string& name)
{
    if (name.empty() || name.find('|') != std::string::npos) return false;
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return false;
    return PlatformByteCount(name) <= CConfigFile::kMaxValueBytes;
}

bool CLoginNameHistoryDlg::AddLoginNameToHistory(const std::string& name)
{
    if (!Acceptable(name)) return false;
    file_.LoadLoginNameHistory();
    std::vector<std::string>& list = file_.loginNameHistory;
    for (const std::string& entry : list)
        if (entry.substr(0, entry.find('|')) == name) return true;  // a known name stays where it is
    // Passwords that earlier versions kept beside the names leave the file with this save.
    for (std::string& entry : list) entry = entry.substr(0, entry.find('|'));
    list.insert(list.begin(), name);
    if (list.size() > static_cast<size_t>(kMaxEntries)) list.resize(kMaxEntries);
    file_.SaveLoginNameHistory();
    return true;
}

void CLoginNameHistoryDlg::Clear()
{
    for (CMyShadeButtonST* b : names_) delete b;
    names_.clear();
    layout_rows();
    file_.loginNameHistory.clear();
    file_.SaveLoginNameHistory();
    hide();
}

std::vector<std::string> CLoginNameHistoryDlg::Names() const
{
    std::vector<std::string> out;
    for (const CMyShadeButtonST* b : names_) out.push_back(b->text().toStdString());
    return out;
}
