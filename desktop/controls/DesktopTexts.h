#pragma once
// Where the kit takes its language texts and the program's own images from. The start-up points the
// text source at the loaded language package; until then every key is missing.

#include <QImage>

#include <functional>
#include <string>

using text_source = std::function<std::string(const std::string& section, const std::string& key)>;

constexpr const char* kTextNotFound = "STRING_NOT_FOUND";

void SetDesktopTextSource(text_source source);
// The text of the key, or kTextNotFound; every backslash-n the package writes is a line break.
std::string GetDesktopString(const std::string& section, const std::string& key);

// The number edit's hint ("PUBLIC" "EDIT_PHONE_NUMBER"), read anew each time: a text equal to it is no
// number.
std::string NumberPlaceholder();

// The program's built-in images by resource id: 274 the dialogs' and message box's background, 198
// the volume pop-ups'. A null image for any other id.
QImage ProgramBitmap(int id);

// Dialog units of the 9-point dialog font in pixels.
int DluX(int units);
int DluY(int units);
