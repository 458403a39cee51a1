#pragma once
// The phone number in a double-clicked text of a page, for the main window's number edit.

#include <QString>

// The number without "+86" and signs; empty when the text holds no number.
QString NormalizePhoneNumber(const QString& text);
