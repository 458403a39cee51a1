#include "desktop/controls/DesktopTexts.h"

namespace {

constexpr int kDialogBackground = 274;
constexpr int kVolumeBackground = 198;
constexpr int kBackgroundWidth = 96;
constexpr int kBackgroundHeight = 29;
constexpr QRgb kBackgroundGrey = 0xF1F1F1;
// The 9-point dialog font's average character: 7 by 15 pixels; a dialog unit is a quarter of its
// width and an eighth of its height.
constexpr int kCharWidth = 7;
constexpr int kCharHeight = 15;
constexpr const char* kWrittenLineBreak = "\\n";

text_source& source()
{
    static text_source s;
    return s;
}

}  // namespace

void SetDesktopTextSource(text_source s) { source() = std::move(s); }

std::string GetDesktopString(const std::string& section, const std::string& key)
{
    if (!source()) return kTextNotFound;
    std::string text = source()(section, key);
    // A package writes a line break as backslash and "n"; wherever a text is shown it breaks the line.
    for (size_t at = 0; (at = text.find(kWrittenLineBreak, at)) != std::string::npos; ++at) text.replace(at, 2, "\n");
    return text;
}

std::string NumberPlaceholder() { return GetDesktopString("PUBLIC", "EDIT_PHONE_NUMBER"); }

QImage ProgramBitmap(int id)
{
    if (id != kDialogBackground && id != kVolumeBackground) return QImage();
    QImage image(kBackgroundWidth, kBackgroundHeight, QImage::Format_RGB32);
    image.fill(kBackgroundGrey);
    return image;
}

int DluX(int units) { return units * kCharWidth / 4; }
int DluY(int units) { return units * kCharHeight / 8; }
