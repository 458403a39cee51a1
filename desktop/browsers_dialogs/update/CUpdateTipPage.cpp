/*
 * Shows the release notes with a question below them and relabels the wizard's buttons to answer
 * it. The constructor only builds the layout; texts and picture are filled in by initializePage,
 * when the wizard is about to show the page, so mustUpdate has to be set before then.
 */
#include "desktop/browsers_dialogs/update/CUpdateTipPage.h"

#include "desktop/browsers_dialogs/update/CUpdatePropertySheet.h"
#include "desktop/browsers_dialogs/update/update_texts.h"
#include "desktop/foundation/ResourceLoader.h"
#include "desktop/foundation/SkinResources.h"
#include "desktop/foundation/Utilities.h"

#include <QLabel>
#include <QPainter>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
constexpr const char* kSection = "CUpdateTipPage";
}

CUpdateTipPage::CUpdateTipPage(QWidget* parent)
    : QWizardPage(parent), picture_(new QLabel(this)), tips_(new QLabel(this)), notes_(new QTextEdit(this)),
      question_(new QLabel(this))
{
    picture_->setObjectName("801");
    tips_->setObjectName("470");
    notes_->setObjectName("469");
    question_->setObjectName("1010");
    notes_->setReadOnly(true);
    tips_->setWordWrap(true);
    question_->setWordWrap(true);
    // Where the page is shorter than the picture, its plain lower part gives way, not its banner.
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_);
    layout->addWidget(tips_);
    // The stretch factor gives spare height to the notes.
    layout->addWidget(notes_, 1);
    layout->addWidget(question_);
}

void CUpdateTipPage::SetNotes(const std::string& notes)
{
    // Set as plain text, so markup in the notes is shown literally and not rendered.
    notes_->setPlainText(QString::fromStdString(CutToPlatformBytes(notes, kMaxNotes)));
}

void CUpdateTipPage::initializePage()
{
    setTitle(update_texts::Text(kSection, "STRING_TITLE"));
    tips_->setText(update_texts::Text(kSection, mustUpdate ? "STRING_MUST_VERSION_TIPS" : "STRING_NEW_VERSION_TIPS"));
    question_->setText(update_texts::Text(kSection, "STRING_UPDATE_TIPS"));
    // Set on the wizard and not on this page, so the labels also hold for later pages that set
    // none of their own. wizard() is null until the page has been added to one.
    wizard()->setButtonText(QWizard::NextButton, update_texts::Text(kSection, "STRING_YES"));
    wizard()->setButtonText(QWizard::CancelButton, update_texts::Text(kSection, "STRING_NO"));
    const QImage image = GetSkinImage("UpdateBg");
    // A hidden label takes no room in the layout, so without an image the tips move up to the top.
    picture_->setVisible(!image.isNull());
    if (!image.isNull()) picture_->setPixmap(QPixmap::fromImage(image));
}

void CUpdateTipPage::paintEvent(QPaintEvent* event)
{
    QWizardPage::paintEvent(event);
    // A null bitmap leaves the page with its ordinary background.
    if (const QImage* bg = ResourceLoader::GetInstance().GetBitmap(CUpdatePropertySheet::kImageFolder,
                                                                   CUpdatePropertySheet::kImageName)) {
        QPainter(this).drawImage(3, 3, *bg);
    }
}
