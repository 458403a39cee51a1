#include "desktop/shell/CLoginDlg.h"

#include "desktop/controls/DesktopTexts.h"

#include <QCloseEvent>

#include <filesystem>

namespace {

constexpr int kTemplate = 240;
constexpr int kControlId = 739;
constexpr int kBackground = 274;
constexpr int kWidth = 420, kHeight = 280;

}  // namespace

CLoginDlg::CLoginDlg(const std::string& program_dir, std::vector<std::string> env_overrides, QWidget* parent)
    : CBkDialog(parent), program_dir_(program_dir), env_overrides_(std::move(env_overrides))
{
    setObjectName(QString::number(kTemplate));
    corvane_.setObjectName(QString::number(kControlId));
    setWindowTitle(QString::fromUtf8(kTitle));
    resize(kWidth, kHeight);
    SetBitmap(ProgramBitmap(kBackground));
}

bool CLoginDlg::SetUp(int32_t start_flags)
{
    const std::string service = (std::filesystem::path(program_dir_) / kServiceProgram).string();
    if (!std::filesystem::exists(service)) return false;
    if (!corvane_.Start(service, env_overrides_)) return false;
    // The library makes the access code; the text here is a placeholder it does not send.
    corvane_.Initialize(static_cast<int16_t>(start_flags), std::string());
    return true;
}

void CLoginDlg::closeEvent(QCloseEvent* event)
{
    CBkDialog::closeEvent(event);
    emit closed();
}
