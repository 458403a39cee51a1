/*
 * Loads the installer's built-in texts in Chinese or English and builds the messages a program
 * prints when it cannot use its display. LoadBuiltInTexts has to run first, because the other
 * functions look up their sentences in the table it fills.
 */
#include "installer/DisplayTexts.h"

#include "desktop/foundation/UserLanguage.h"
#include "installer/model/DeadRuns.h"
#include "installer/model/InstallTexts.h"

#include <QByteArray>
#include <QFile>

#include <cstdlib>

namespace {

constexpr const char* kEnglishTexts = ":/installer_texts/language_en.ini";
constexpr const char* kChineseTexts = ":/installer_texts/language_cn.ini";

std::string DisplayName()
{
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

}  // namespace

void LoadBuiltInTexts()
{
    const bool chinese = IsChineseLocale(UserLocaleName([](const char* name) { return std::getenv(name); }));
    QFile file(chinese ? kChineseTexts : kEnglishTexts);
    file.open(QIODevice::ReadOnly);
    const QByteArray texts = file.readAll();
    ResourceLoader::GetInstance().ParseLanguageText(texts.constData(), static_cast<size_t>(texts.size()));
}

std::string DisplayRefusal(const std::string& prefix, platform::display_answer answer, uid_t server)
{
    // The foreign text takes two values in this order: the display's name, then the name of the
    // user whose id is server. The silent text takes only the display.
    if (answer == platform::display_answer::foreign)
        return FormatText(FormatText(InstallerText(prefix + "DisplayForeign"), DisplayName()), UserName(server));
    return FormatText(InstallerText(prefix + "DisplaySilent"), DisplayName());
}

std::string DisplayStalled(const std::string& prefix)
{
    return FormatText(InstallerText(prefix + "DisplayStalled"), DisplayName());
}
