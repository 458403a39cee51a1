#pragma once
// What the Installer and uninst say about the display before and while their windows start: the
// installer's texts built into both programs (uninst is installed without the setup's language
// packages, and the Installer speaks before it reads them), in the language the desktop's rule chooses.

#include "platform/qt/display_opens.h"

#include <string>

// Puts the built-in texts in the installer's text table; the Installer's package replaces them later.
void LoadBuiltInTexts();

// Why a program does not use the display the check answered silent or foreign for ("Setup" + key for the
// Installer, which then ends, uninst's own for uninst, which asks on the terminal).
std::string DisplayRefusal(const std::string& prefix, platform::display_answer answer, uid_t server);

// What it says when its windows did not start on the display within display_start_bound.
std::string DisplayStalled(const std::string& prefix);
