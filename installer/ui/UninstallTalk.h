#pragma once
// What uninst says to the person, in the installer's language: the question before it removes a
// product, and what it did. On a display in message boxes; on a terminal the question goes to standard
// output and the answer comes from standard input (no answer, the input's end or anything but a yes is a
// no), the removal to standard output. What went wrong, and a no, go to standard error in both.

#include "installer/model/InstallSequence.h"

#include <QMessageBox>

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class UninstallTalk {
public:
    // windows: speak in message boxes (a QApplication runs); product: the name the texts give.
    UninstallTalk(bool windows, std::string product, std::istream& in, std::ostream& out, std::ostream& err);

    // True when the person answers yes.
    bool AskToRemove();
    // Runs the removal, on a display under a waiting box.
    Removal WhileRemoving(const std::function<Removal()>& removal);
    // What the removal did, with notes (what finishing dead setups did) after it; quiet: the notes only.
    void SayRemoved(const std::vector<std::string>& notes, bool quiet);
    void SayNotRemoved(const std::vector<std::string>& failures, const std::vector<std::string>& notes);
    void SayNotInstalled(const std::vector<std::string>& notes);
    void SayRefused();
    void SayAnotherSetupRuns();
    // The setup lock cannot be had: why (SetupLockText).
    void SayNoLock(const std::string& why);

private:
    std::string Text(const char* key) const;  // the key's text with the product's name in it
    QString Title() const;
    void ShowBox(QMessageBox::Icon icon, const std::string& text) const;
    // The text, then the notes each on a line of its own, to standard output or in a box.
    void Tell(const std::string& text, const std::vector<std::string>& notes, bool quiet);

    bool windows_;
    std::string product_;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
};
