/*
 * Lets the agent view, change and open the folder for local recordings. The constructor settles on
 * a starting folder, and folder_ then carries the current choice: OnChangeFolder replaces it,
 * show_folder displays it and OnOpenFolder opens the recordings below it. A new choice stays in
 * the dialog until OnSave, which the X button calls, writes it to the configuration file. Closing
 * with Enter goes past OnSave.
 */
#include "desktop/browsers_dialogs/dialogs/CLocalRecordDlg.h"

#include "desktop/controls/CShadeButtonST.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/Globals.h"
#include "desktop/foundation/Utilities.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrl>

#include <filesystem>

using dialog_look::dlu;

namespace {

constexpr int kWidth = 190, kHeight = 119;
constexpr const char* kHistorySection = "LocalRecordSettings";
constexpr const char* kHistoryKey = "Path";

QString text(const char* key) { return QString::fromStdString(GetDesktopString(CLocalRecordDlg::kSection, key)); }

// The default chooser, used until SetFolderChooser replaces it. A cancelled Qt dialog returns a
// null string, which becomes the empty text that OnChangeFolder takes as no choice.
std::string choose_with_dialog(QWidget* owner, const std::string& title, const std::string& start)
{
    return QFileDialog::getExistingDirectory(owner, QString::fromStdString(title), QString::fromStdString(start))
        .toStdString();
}

bool is_folder(const std::string& path)
{
    // With an error code is_directory returns false on a failure, such as a path that may not be
    // read, instead of throwing.
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_directory(path, ignored);
}

}  // namespace

CLocalRecordDlg::CLocalRecordDlg(const std::string& config_path, QWidget* parent)
    : CBkDialog(parent), config_path_(config_path), chooser_(choose_with_dialog)
{
    setObjectName(QString::number(kTemplate));
    setModal(true);
    setFixedSize(dlu(0, 0, kWidth, kHeight).size());
    SetBitmap(ProgramBitmap(274));
    SetBorderColor(dialog_look::kBorderColour);
    auto* title = new QLabel(text("STATIC_LOCAL_RECORD_TITLE"), this);
    title->setObjectName("903");
    title->setGeometry(dlu(7, 6, 155, 11));
    dialog_look::title_look(title);
    auto* close = new CShadeButtonST(this);
    close->setObjectName("902");
    close->setText("X");
    close->setGeometry(dlu(168, 3, 17, 16));
    // The X stores the folder and accepts, unlike a usual close button that rejects.
    connect(close, &QPushButton::clicked, this, &CLocalRecordDlg::OnSave);
    content_ = new QPlainTextEdit(this);
    content_->setObjectName("904");
    content_->setReadOnly(true);
    content_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A path can be long and have no spaces, so it may break anywhere; the horizontal scroll bar
    // is off and could not reveal the rest.
    content_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    content_->setGeometry(dlu(7, 24, 176, 62));
    auto* change = new CXPButton(this);
    change->setObjectName("901");
    change->setText(text("BTN_CHANGE_RECPATH"));
    change->setGeometry(dlu(7, 94, 100, 16));
    connect(change, &QPushButton::clicked, this, &CLocalRecordDlg::OnChangeFolder);
    auto* open = new CXPButton(this);
    open->setObjectName("905");
    open->setText(text("BTN_OPEN_RECPATH"));
    open->setGeometry(dlu(111, 94, 72, 16));
    connect(open, &QPushButton::clicked, this, &CLocalRecordDlg::OnOpenFolder);

    // A folder an older version kept in the history file is taken once and moved to Config.ini.
    const std::string older = g_ConfigFile.GetString(kHistorySection, kHistoryKey, "");
    if (!older.empty()) {
        g_ConfigFile.WriteString(kHistorySection, kHistoryKey, "");
        folder_ = older;
    } else {
        folder_ = CEnvironment::GetInstance().RecPath;
        // With no configured path the data directory is the default.
        if (folder_.empty()) folder_ = GetDataDirectory();
    }
    // A path that no longer exists or is not a directory is replaced as well, so the dialog does
    // not start on a missing folder.
    if (!is_folder(folder_)) folder_ = GetDataDirectory();
    show_folder();
}

void CLocalRecordDlg::show_folder()
{
    QString format = text("EDIT_LOCAL_RECORD_CONTENT");
    // The text holds a backslash and an n where a line should break. They are replaced before the
    // folder goes in, so the same two characters within a folder name stay untouched.
    format.replace("\\n", "\n");
    const qsizetype at = format.indexOf("%s");
    // Only the first %s is filled in, by plain replacement and not by a formatting call, so a
    // percent sign in the path does no harm. A text without %s is shown as it is.
    if (at >= 0) format.replace(at, 2, QString::fromStdString(folder_));
    content_->setPlainText(format);
}

void CLocalRecordDlg::OnChangeFolder()
{
    std::string chosen = chooser_(this, GetDesktopString(kSection, "SELECT_RECORD_PATH"), folder_);
    // An empty answer means the agent cancelled, and the current folder stays.
    if (chosen.empty()) return;
    chosen = chosen.substr(0, CConfigFile::kMaxValueBytes);
    // "/data/calls/" becomes "/data/calls", so OnOpenFolder adds its own slash without doubling
    // it.
    if (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();  // the root stays "/"
    folder_ = chosen;
    show_folder();
}

// The file manager opens the folder by its address; no command line is built.
void CLocalRecordDlg::OnOpenFolder()
{
    // This uses the folder now on display, which may not have been stored yet.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder_ + "/" + kRecordFolder)));
}

void CLocalRecordDlg::OnSave()
{
    if (!folder_.empty()) {
        CEnvironment& env = CEnvironment::GetInstance();
        // The file is loaded before RecPath is set; in the opposite order the load could overwrite
        // the new folder.
        env.Load(config_path_);
        env.RecPath = folder_;
        env.Save(config_path_);
    }
    accept();
}

void CLocalRecordDlg::keyPressEvent(QKeyEvent* event)
{
    // Other keys end here without reaching the base class, which is why Escape has no effect.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) reject();
}

void CLocalRecordDlg::mousePressEvent(QMouseEvent* event)
{
    drag_.press(*this, *event);
    CBkDialog::mousePressEvent(event);
}

void CLocalRecordDlg::mouseMoveEvent(QMouseEvent* event)
{
    drag_.move(*this, *event);
    CBkDialog::mouseMoveEvent(event);
}
