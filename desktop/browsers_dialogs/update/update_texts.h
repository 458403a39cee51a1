#pragma once
// The update pages' language texts and their questions to the agent.

#include <QMessageBox>

#include <functional>
#include <string>

namespace update_texts {

// The text of key in section, from the loaded language package.
QString Text(const char* section, const char* key);

// A Yes/No question; true for Yes.
using asker = std::function<bool(const QString& text, const QString& caption, QMessageBox::Icon icon)>;
// A message with an OK button.
using teller = std::function<void(const QString& text)>;

// The desktop's own: a message box with the "PUBLIC" captions.
bool Ask(const QString& text, const QString& caption, QMessageBox::Icon icon);
void Tell(const QString& text);

}  // namespace update_texts
