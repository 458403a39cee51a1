/*
 * Puts the uninstall's question and its outcome to the person through AskBox or through the
 * streams given to the constructor, as windows_ decides. AskToRemove comes before the work,
 * WhileRemoving wraps it, and the Say methods report. SayRemoved and SayNotInstalled go through
 * Tell; the others write to the error stream, and SayNotRemoved and SayNoLock open a box as well
 * when windows_ is set.
 */
#include "installer/ui/UninstallTalk.h"

#include "installer/model/InstallTexts.h"
#include "installer/ui/SmallDialogs.h"
#include "installer/ui/WaitingWork.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>

namespace {

constexpr const char* kProgram = "uninst: ";
constexpr const char* kAnswers = " [y/N] ";

bool IsYes(std::string answer)
{
    // Taken as unsigned char because isspace is undefined for the negative values that bytes above
    // 127 can have as plain char.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    answer.erase(answer.begin(), std::find_if_not(answer.begin(), answer.end(), blank));
    // base() points just past the last character that is not blank, so " Yes " ends as "Yes" and
    // is then lowered to "yes". An answer of blanks alone is already empty here and counts as no.
    answer.erase(std::find_if_not(answer.rbegin(), answer.rend(), blank).base(), answer.end());
    std::transform(answer.begin(), answer.end(), answer.begin(), [](unsigned char c) { return std::tolower(c); });
    return answer == "y" || answer == "yes";
}

}  // namespace

// The streams are kept as references and must outlive this object.
UninstallTalk::UninstallTalk(bool windows, std::string product, std::istream& in, std::ostream& out, std::ostream& err)
    : windows_(windows), product_(std::move(product)), in_(in), out_(out), err_(err)
{
}

std::string UninstallTalk::Text(const char* key) const { return FormatText(InstallerText(key), product_); }

// The boxes are titled as the product's uninstall entry in the menu.
QString UninstallTalk::Title() const { return QString::fromStdString(InstallerText("Uninstall") + product_); }

void UninstallTalk::ShowBox(QMessageBox::Icon icon, const std::string& text) const
{
    AskBox(nullptr, icon, Title(), QString::fromStdString(text), QMessageBox::Ok);
}

bool UninstallTalk::AskToRemove()
{
    const std::string question = Text("UninstallQuestion");
    if (windows_) {
        return AskBox(nullptr, QMessageBox::Question, Title(), QString::fromStdString(question),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    }
    out_ << question << kAnswers << std::flush;
    std::string answer;
    // A last line without a line end is still read, so "y" followed by the end of input is a yes.
    if (!std::getline(in_, answer)) {
        out_ << std::endl;  // what follows starts a line of its own
        return false;
    }
    return IsYes(answer);
}

Removal UninstallTalk::WhileRemoving(const std::function<Removal()>& removal)
{
    if (!windows_) return removal();
    Removal done;
    // The removal runs on a worker thread that is joined before this call returns, so done is
    // complete when read. For the same reason removal must not touch widgets.
    RunWhileWaiting(nullptr, QString::fromStdString(Text("UninstallWait")), [&] { done = removal(); });
    return done;
}

void UninstallTalk::Tell(const std::string& text, const std::vector<std::string>& notes, bool quiet)
{
    std::string whole = quiet ? std::string() : text;
    // The line break goes only between parts: quiet with notes "a" and "b" gives "a\nb", with no
    // empty line first.
    for (const std::string& note : notes) whole += (whole.empty() ? "" : "\n") + note;
    if (whole.empty()) return;
    if (windows_)
        ShowBox(QMessageBox::Information, whole);
    else
        out_ << whole << std::endl;
}

void UninstallTalk::SayRemoved(const std::vector<std::string>& notes, bool quiet)
{
    Tell(Text("UninstallDone"), notes, quiet);
}

void UninstallTalk::SayNotInstalled(const std::vector<std::string>& notes) { Tell(Text("NotInstalled"), notes, false); }

void UninstallTalk::SayNotRemoved(const std::vector<std::string>& failures, const std::vector<std::string>& notes)
{
    std::string text = Text("UninstallFailed");
    err_ << kProgram << text << std::endl;
    // Each line is gathered in text too, without the program's name, so that one box can show the
    // whole list.
    for (const std::string& failure : failures) {
        err_ << kProgram << failure << std::endl;
        text += "\n" + failure;
    }
    for (const std::string& note : notes) {
        err_ << kProgram << note << std::endl;
        text += "\n" + note;
    }
    if (windows_) ShowBox(QMessageBox::Warning, text);
}

void UninstallTalk::SayRefused() { err_ << kProgram << Text("UninstallRefused") << std::endl; }

void UninstallTalk::SayAnotherSetupRuns() { SayNoLock(InstallerText("AlreadyRunning")); }

void UninstallTalk::SayNoLock(const std::string& why)
{
    err_ << kProgram << why << std::endl;
    if (windows_) ShowBox(QMessageBox::Information, why);
}
