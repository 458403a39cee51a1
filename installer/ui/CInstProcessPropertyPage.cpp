/*
 * Runs the install on a worker thread and shows its progress. Reports are posted to the page's
 * thread, which alone touches the widgets and the step counters; they are handled in the order
 * they were posted, so the completion call comes after the progress and result calls before it.
 * Error questions are the exception: they hold the worker until the user has answered. Cancelling
 * goes the other way, through an atomic flag that the install polls. Once the worker is done, the
 * page joins it and moves the wizard on by itself.
 */
#include "installer/ui/CInstProcessPropertyPage.h"

#include "installer/model/InstallSequence.h"
#include "installer/ui/CInstPropertySheet.h"
#include "installer/ui/SmallDialogs.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWizard>

namespace {
constexpr int kFullPercent = 100;
}

CInstProcessPropertyPage::CInstProcessPropertyPage(InstallerState& state) : state_(state)
{
    setObjectName("115");
    setTitle(InstallerQText("ProgressPageTitle"));
    setCommitPage(true);  // the finish page offers no way back
    description_ = new QLabel(InstallerQText("ProgressInstallDes"), this);
    description_->setObjectName("1013");
    description_->setWordWrap(true);
    auto* installing = new QLabel(InstallerQText("ProgressInstall"), this);
    installing->setObjectName("1026");
    item_ = new QLabel(InstallerQText("ProgressFileName"), this);
    item_->setObjectName("1014");
    item_->setTextInteractionFlags(Qt::NoTextInteraction);
    item_->setMinimumWidth(1);  // long paths are cut by the label, not the page
    bar_ = new QProgressBar(this);
    bar_->setObjectName("1008");
    bar_->setTextVisible(false);
    bar_->setRange(0, kFullPercent);
    percent_ = new QLabel(" 0 %", this);
    percent_->setObjectName("1004");
    // Room for the widest text is kept from the start, so the bar does not change its length as
    // the digits grow.
    percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance("100%") + 6);
    auto* line = new QHBoxLayout;
    line->addWidget(installing);
    line->addWidget(item_, 1);
    auto* barLine = new QHBoxLayout;
    barLine->addWidget(bar_, 1);
    barLine->addWidget(percent_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(description_);
    layout->addStretch();
    layout->addLayout(line);
    layout->addLayout(barLine);
}

// The worker uses this page, so it has to end before the page does; destroying a std::thread that
// is still joinable would also terminate the program. The flag is set first so that the join need
// not wait for the full install.
CInstProcessPropertyPage::~CInstProcessPropertyPage()
{
    cancelled_ = true;
    if (worker_.joinable()) worker_.join();
}

void CInstProcessPropertyPage::initializePage()
{
    if (started_) return;  // the install runs once per wizard
    started_ = true;
    // Queued, so the wizard can finish switching to this page before the worker starts.
    QMetaObject::invokeMethod(this, [this] { OnStartInstall(); }, Qt::QueuedConnection);
}

void CInstProcessPropertyPage::OnStartInstall()
{
    worker_ = std::thread([this] {
        RunInstall(state_.model, *this);
        // Posted last by the worker, so OnInstallDone finds the result that EndInstall queued
        // already stored.
        QMetaObject::invokeMethod(this, [this] { OnInstallDone(); }, Qt::QueuedConnection);
    });
}

void CInstProcessPropertyPage::OnInstallDone()
{
    // The worker posts this call as its last act, so the join waits only for the thread to return.
    if (worker_.joinable()) worker_.join();
    HideWaiting();
    // Set before the signal, because the wizard answers completeChanged by asking isComplete,
    // which returns this flag.
    done_ = true;
    emit completeChanged();
    if (QWizard* sheet = wizard()) sheet->next();
}

void CInstProcessPropertyPage::BeginProgress(int total)
{
    QMetaObject::invokeMethod(this, [this, total] {
        total_ = total;
        steps_ = 0;
        // A range of 0 to 0 would turn the bar into a busy indicator, so an install without steps
        // gets a range of 1.
        bar_->setRange(0, std::max(total, 1));
        bar_->setValue(0);
    }, Qt::QueuedConnection);
}

// The division rounds down: 3 of 8 gives 37%. A total of zero or less counts as finished and gives
// 100%, which also avoids dividing by zero.
QString CInstProcessPropertyPage::PercentText(int done, int total)
{
    if (total <= 0) return QString::number(kFullPercent) + '%';
    // Widened before the multiplication, so that a large step count times 100 does not overflow an
    // int.
    const long long value = static_cast<long long>(done) * kFullPercent / total;
    // Past the end the count wraps, as the bar would.
    return QString::number(value == kFullPercent ? kFullPercent : value % kFullPercent) + '%';
}

QString CInstProcessPropertyPage::PercentText() const { return percent_->text(); }

void CInstProcessPropertyPage::StepProgress(int count)
{
    QMetaObject::invokeMethod(this, [this, count] {
        steps_ += count;
        // The bar stops at its maximum while the text wraps: at 9 of 8 steps the bar is full and
        // the text says 12%.
        bar_->setValue(std::min(steps_, bar_->maximum()));
        const QString text = PercentText(steps_, total_);
        if (percent_->text() != text) percent_->setText(text);
    }, Qt::QueuedConnection);
}

// Must be called from the worker: a blocking queued call made on the page's own thread would wait
// for itself. Because it waits, the lambda may use the caller's text and answer by reference.
int CInstProcessPropertyPage::ReportError(const std::string& text, bool fatal)
{
    int answer = kAbort;
    QMetaObject::invokeMethod(this, [&] {
        if (fatal) {
            AskBox(this, QMessageBox::Critical, InstallerQText("Error"), QString::fromStdString(text), QMessageBox::Ok);
            // A fatal error offers no choice, so the answer keeps its initial kAbort.
            return;
        }
        const auto button = AskBox(this, QMessageBox::Critical, InstallerQText("Error"), QString::fromStdString(text),
                                   QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        answer = button == QMessageBox::Retry ? kRetry : button == QMessageBox::Ignore ? kIgnore : kAbort;
    }, Qt::BlockingQueuedConnection);
    return answer;
}

void CInstProcessPropertyPage::SetStatusText(const std::string& text)
{
    // The text is copied into the queued call, since the caller's string may be gone by the time
    // the page's thread runs it.
    QMetaObject::invokeMethod(this, [this, t = QString::fromStdString(text)] { item_->setText(t); }, Qt::QueuedConnection);
}

void CInstProcessPropertyPage::SetDescriptionText(const std::string& text)
{
    QMetaObject::invokeMethod(this, [this, t = QString::fromStdString(text)] { description_->setText(t); },
                              Qt::QueuedConnection);
}

// From here on the install can no longer be cancelled: the flag makes the wizard's reject return
// at once, and the button is disabled to show it.
void CInstProcessPropertyPage::BeginFinishing()
{
    QMetaObject::invokeMethod(this, [this] {
        finishing_ = true;
        item_->clear();
        if (QWizard* sheet = wizard()) sheet->button(QWizard::CancelButton)->setEnabled(false);
        ShowWaiting("WaitDlgContent");
    }, Qt::QueuedConnection);
}

void CInstProcessPropertyPage::EndInstall(bool success)
{
    // Queued before the undo starts, so the page can show the waiting box while this thread does
    // the work.
    if (!success) QMetaObject::invokeMethod(this, [this] { ShowWaiting("UndoInfo"); }, Qt::QueuedConnection);
    const std::vector<std::string> problems = EndInstallJournal(state_.model, success);
    // Read after EndInstallJournal, which can turn a successful install into an undone one; this
    // value, not success, becomes the wizard's result.
    const bool installed = state_.model.installed;
    // An install that could not keep its journal was undone: the user hears why.
    if (success && !installed) {
        std::string text;
        for (const std::string& problem : problems) text += problem + "\n";
        ReportError(text, true);
    }
    QMetaObject::invokeMethod(this, [this, installed] { state_.installResult = installed; }, Qt::QueuedConnection);
}

// One box serves the whole install: when an undo follows the finishing phase, only its text
// changes.
void CInstProcessPropertyPage::ShowWaiting(const char* key)
{
    if (!waiting_) waiting_ = new CDlgWaitting(this);
    waiting_->SetText(InstallerQText(key));
    waiting_->show();
}

// The pointer is cleared at once while deleteLater leaves the deletion to the event loop, so a
// later ShowWaiting would create a new box.
void CInstProcessPropertyPage::HideWaiting()
{
    if (!waiting_) return;
    waiting_->hide();
    waiting_->deleteLater();
    waiting_ = nullptr;
}
