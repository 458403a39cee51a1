/*
 * Builds the install wizard: welcome, licence, target folder, menu folder, progress and finish.
 * The pages share one InstallerState, which refers to the model; the two folder pages write the
 * user's choices into its macros when they are left, and the progress page installs from that same
 * model. The progress page also stores the result that the finish page shows. What depends on the
 * model or on earlier pages is mostly filled in by initializePage, when a page is entered, rather
 * than in the constructors. Leaving the wizard goes through reject, which decides by the current
 * page.
 */
#include "installer/ui/CInstPropertySheet.h"

#include "desktop/foundation/ResourceLoader.h"
#include "installer/model/InstallTexts.h"
#include "installer/model/ItemInstall.h"
#include "installer/ui/CInstProcessPropertyPage.h"
#include "installer/ui/SmallDialogs.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using iInstallStruct::Product;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

void SetTitle(QWizardPage* page, const char* key) { page->setTitle(InstallerQText(key)); }

// The click handler keeps a reference to state, so state has to outlive the button. The read-me
// text is fetched at each click, not when the button is made.
QPushButton* ReadmeButton(QWidget* parent, InstallerState& state)
{
    auto* button = new QPushButton(InstallerQText("ReadmeButton"), parent);
    button->setObjectName("1002");
    QObject::connect(button, &QPushButton::clicked, parent,
                     [parent, &state] { ShowReadmeDialog(parent, state.model.product.readme); });
    return button;
}

}  // namespace

// Modal: the call returns once the user has closed the dialog, and the finish page relies on this
// when it takes the focus back afterwards.
void ShowReadmeDialog(QWidget* owner, const std::string& readme)
{
    CReadmeDlg dialog(owner);
    dialog.SetReadme(Q(readme));
    dialog.exec();
}

// Only creates the empty labels; initializePage fills them, because the lines about dead runs are
// put into the state after the wizard is built.
CDDClientPropertyPage::CDDClientPropertyPage(InstallerState& state) : state_(state)
{
    setObjectName("142");
    picture_ = new QLabel(this);
    picture_->setObjectName("1021");
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    // The waiting box of the start-up's recovery may have flashed by: this says what happened.
    deadRuns_ = new QLabel(this);
    deadRuns_->setObjectName("deadRuns");
    deadRuns_->setWordWrap(true);
    readme_ = ReadmeButton(this, state_);
    readme_->hide();  // the welcome page's readme button is never shown
    auto* column = new QVBoxLayout;
    column->addWidget(text_);
    column->addSpacing(12);
    column->addWidget(deadRuns_);
    column->addStretch();
    column->addWidget(readme_, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture_);
    layout->addLayout(column, 1);
}

void CDDClientPropertyPage::initializePage()
{
    SetTitle(this, "WelcomePageTitle");
    text_->setText(Q(FormatText(InstallerText("WelcomeContent"), state_.model.product.Name)));
    QStringList lines;
    for (const std::string& line : state_.deadRuns) lines << Q(line);
    deadRuns_->setText(lines.join("\n"));
    // Without dead runs the label is hidden, so it takes no room in the column.
    deadRuns_->setVisible(!lines.isEmpty());
    // A package without this picture gives a null pointer, and the page then simply shows no
    // picture.
    if (const QImage* image = ResourceLoader::GetInstance().GetBitmap("Installer", "install.bmp"))
        picture_->setPixmap(QPixmap::fromImage(*image));
}

CInstLicensePropertyPage::CInstLicensePropertyPage(InstallerState& state)
{
    setObjectName("107");
    SetTitle(this, "LicencePageTitle");
    auto* heading = new QLabel(InstallerQText("LicenceContent"), this);
    heading->setObjectName("1023");
    licence_ = new UIExt::CReadOnlyEdit(this);
    licence_->setObjectName("1003");
    licence_->setPlainText(Q(state.model.product.license));
    auto* agree = new QRadioButton(InstallerQText("LicenceAgree"), this);
    agree->setObjectName("1004");
    auto* disagree = new QRadioButton(InstallerQText("LicenceDisagree"), this);
    disagree->setObjectName("1005");
    // The ids carry the meaning: 0 agrees, 1 disagrees. Neither button is checked at the start, so
    // checkedId is -1.
    choice_ = new QButtonGroup(this);
    choice_->addButton(agree, 0);
    choice_->addButton(disagree, 1);
    // The wizard asks isComplete again only on this signal; without it, Next would not follow the
    // choice.
    connect(choice_, &QButtonGroup::idClicked, this, [this] { emit completeChanged(); });
    auto* radios = new QHBoxLayout;
    radios->addStretch();
    radios->addWidget(agree);
    radios->addWidget(disagree);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(licence_, 1);
    layout->addLayout(radios);
}

int CInstLicensePropertyPage::Choice() const { return choice_->checkedId(); }
// Only the id 0 lets the user go on, so both no choice yet (-1) and disagreement (1) keep Next
// disabled.
bool CInstLicensePropertyPage::isComplete() const { return Choice() == 0; }

CInstDirPropertyPage::CInstDirPropertyPage(InstallerState& state) : state_(state)
{
    setObjectName("108");
    SetTitle(this, "DirPageTitle");
    auto* content = new QLabel(InstallerQText("DirContent"), this);
    content->setObjectName("1024");
    path_ = new QLineEdit(this);
    path_->setObjectName("1006");
    auto* browse = new QPushButton(InstallerQText("DirBrowser"), this);
    browse->setObjectName("1007");
    connect(browse, &QPushButton::clicked, this, [this] { BrowseFolder(); });
    auto* row = new QHBoxLayout;
    row->addWidget(path_, 1);
    row->addWidget(browse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(content);
    layout->addLayout(row);
    layout->addStretch();
}

// Runs each time the page is reached with Next, so a path typed earlier is replaced by the default
// after going back to the licence and forward again.
void CInstDirPropertyPage::initializePage() { path_->setText(Q(state_.model.product.macros.ExpandDefaultDir())); }

void CInstDirPropertyPage::BrowseFolder()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, InstallerQText("SelectTargetFolder"), path_->text());
    // An empty answer means the folder dialog was cancelled; the typed path then stays.
    if (!chosen.isEmpty()) path_->setText(chosen);
}

// Accepts an absolute path other than a drive root. One that exists is taken as it is, one that
// does not is tried out by creating it.
bool CInstDirPropertyPage::FolderUsable(const std::string& path)
{
    if (path.empty() || path.front() != '/' || IsDriveRoot(path)) return false;
    if (PathExists(path)) return true;
    // The trial has a journal of its own, and undoing it takes the created folders away again, so
    // a wizard cancelled later leaves none behind. The undo also runs after a failed attempt, for
    // the parents that were already made.
    InstallJournal trial;
    const bool created = CreateDirectoriesJournaled(&trial, path);
    trial.UndoAll({});
    return created;
}

bool CInstDirPropertyPage::validatePage()
{
    // Spaces around the path and slashes at its end go: " /opt/app// " becomes "/opt/app". The
    // size check keeps a lone "/" from turning into an empty string.
    std::string path = path_->text().trimmed().toStdString();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!FolderUsable(path)) {
        AskBox(this, QMessageBox::Information, InstallerQText("AppTitle"), InstallerQText("CreateFolderError"),
               QMessageBox::Ok);
        return false;
    }
    // Written only once the folder has passed, so a refused path never reaches the model. The
    // pages after this one work with the new target.
    state_.model.product.macros.targetDir = path;
    return true;
}

CInstFolderPropertyPage::CInstFolderPropertyPage(InstallerState& state) : state_(state)
{
    setObjectName("131");
    SetTitle(this, "FolderPageTitle");
    setCommitPage(true);  // once the install starts there is no way back
    auto* content = new QLabel(InstallerQText("FolderContent"), this);
    content->setObjectName("1025");
    name_ = new QLineEdit(this);
    name_->setObjectName("1010");
    folders_ = new QListWidget(this);
    folders_->setObjectName("1011");
    folders_->setSortingEnabled(true);
    // Picking an existing folder copies its name into the edit field, which alone decides the
    // result; the user can still change it there.
    connect(folders_, &QListWidget::currentTextChanged, name_, &QLineEdit::setText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(content);
    layout->addWidget(name_);
    layout->addWidget(folders_, 1);
}

// Offers the folders already in the programs menu. The list is emptied first, so entering the page
// again does not double the entries; a menu folder that does not exist gives an empty list.
void CInstFolderPropertyPage::ListProgramFolders()
{
    folders_->clear();
    const QDir programs(Q(state_.model.product.macros.Folders().programs));
    folders_->addItems(programs.entryList(QDir::Dirs | QDir::NoDotAndDotDot));
}

void CInstFolderPropertyPage::initializePage()
{
    ListProgramFolders();
    // Set after the list is filled, so that a selection change caused by the filling cannot leave
    // its text in the name field.
    name_->setText(Q(state_.model.product.macros.Expand(state_.model.product.macros.defaultFolder)));
}

bool CInstFolderPropertyPage::validatePage()
{
    // The name is one folder below the programs menu.
    QString name = name_->text().trimmed();
    // A slash would make nested folders, so "Games/Chat" becomes "Games_Chat". The names "." and
    // ".." would point at the menu folder itself or its parent and are emptied; an empty name is
    // accepted.
    name.replace('/', '_');
    if (name == "." || name == "..") name.clear();
    state_.model.product.macros.folder = name.toStdString();
    return true;
}

CInstFinishPropertyPage::CInstFinishPropertyPage(InstallerState& state) : state_(state)
{
    setObjectName("118");
    SetTitle(this, "FinishPageTitle");
    auto* info = new QLabel(InstallerQText("FinishInfo"), this);
    result_ = new QLabel(this);
    result_->setObjectName("1012");
    result_->setWordWrap(true);
    auto* content = new QLabel(InstallerQText("FinishContent"), this);
    content->setObjectName("1027");
    readme_ = ReadmeButton(this, state_);
    // Back on Finish once the read-me closes: Enter then finishes instead of opening it again. (Slots
    // run in the order they were connected: this one after the read-me's.)
    connect(readme_, &QPushButton::clicked, this, [this] { wizard()->button(QWizard::FinishButton)->setFocus(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(result_);
    layout->addStretch();
    layout->addWidget(content);
    layout->addWidget(readme_, 0, Qt::AlignRight);
}

// Reads the result only now, since it is not known when the page is built. The read-me button
// appears only when the script places the read-me at the end.
void CInstFinishPropertyPage::initializePage()
{
    readme_->setVisible(state_.model.product.readmePosition == Product::kEnd);
    result_->setText(InstallerQText(state_.installResult ? "FinishInstallSucc" : "FinishInstallFail"));
}

// The result starts as false, so the finish page reports success only after the progress page has
// stored true. The pages get a reference to state_, not a copy, and so see each other's changes.
CInstPropertySheet::CInstPropertySheet(iInstallStruct::Model& model, QWidget* parent)
    : QWizard(parent), state_{model, {}, false}
{
    setWindowTitle(InstallerQText("WizardCaption"));
    setWizardStyle(QWizard::ClassicStyle);
    setOptions(QWizard::NoBackButtonOnStartPage | QWizard::NoCancelButtonOnLastPage);
    setButtonText(QWizard::BackButton, InstallerQText("BackPage"));
    setButtonText(QWizard::NextButton, InstallerQText("NextPage"));
    // The folder and progress pages are commit pages, for which Qt shows this button in place of
    // Next; the same text keeps the two looking alike.
    setButtonText(QWizard::CommitButton, InstallerQText("NextPage"));
    setButtonText(QWizard::FinishButton, InstallerQText("Finish"));
    setButtonText(QWizard::CancelButton, InstallerQText("Cancel"));
    setPage(kWelcome, new CDDClientPropertyPage(state_));
    setPage(kLicence, new CInstLicensePropertyPage(state_));
    setPage(kDir, new CInstDirPropertyPage(state_));
    setPage(kFolder, new CInstFolderPropertyPage(state_));
    // The pointer is kept because reject has to ask this page whether the install is finishing and
    // pass a cancel on to it.
    progress_ = new CInstProcessPropertyPage(state_);
    setPage(kProgress, progress_);
    setPage(kFinish, new CInstFinishPropertyPage(state_));
    // The finish page has Finish only, and the focus on it: the wizard would give the focus to the
    // page's first button, and Enter would open the readme instead of finishing.
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        if (id != kFinish) return;
        setButtonLayout({QWizard::Stretch, QWizard::FinishButton});
        button(QWizard::FinishButton)->setFocus();
    });
    resize(620, 440);
}

CInstPropertySheet::~CInstPropertySheet() = default;

// On the finish page it closes without a question. During the finishing phase it does nothing, and
// everywhere else the user has to confirm, with No as the default.
void CInstPropertySheet::reject()
{
    if (currentId() == kFinish) return QWizard::reject();
    if (progress_->Finishing()) return;  // past the point of cancelling
    const auto answer = AskBox(this, QMessageBox::Information, InstallerQText("ExitMsgBoxTitle"),
                               InstallerQText("ExitMsgBoxAlert"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // The page is looked up again because queued calls still run while the question is open: the
    // install may have ended and moved the wizard to the finish page, in which case Yes simply
    // closes it.
    if (currentId() == kProgress) {
        // The wizard stays open here: the worker is still using the model, and the page moves on
        // to the finish page once the install has returned.
        progress_->RequestCancel();  // the install stops at its next check and rolls back
        return;
    }
    QWizard::reject();
}

// The window's own close button does nothing, so the wizard can only be left through its buttons
// or Escape, which pass through reject or Finish.
void CInstPropertySheet::closeEvent(QCloseEvent* event) { event->ignore(); }
