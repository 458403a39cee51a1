/*
 * Picks a locale name out of the environment and decides whether it means Chinese. UserLocaleName
 * reads variables through the function it is given, so a caller can supply its own environment;
 * IsChineseLocale judges the name by its text alone.
 */
#include "desktop/foundation/UserLanguage.h"

#include <algorithm>
#include <iterator>

namespace {

// Locale names of Simplified Chinese (a bare "zh" counts too).
constexpr const char* kSimplifiedChinese[] = {"zh_CN", "zh_SG", "zh_Hans", "zh-CN", "zh-Hans", "zh."};

}  // namespace

std::string UserLocaleName(const std::function<const char*(const char*)>& getenv)
{
    // LANGUAGE is a list of preferences; its first entry counts.
    const char* language = getenv("LANGUAGE");
    // "zh_CN:en" gives "zh_CN"; a list with an empty first entry, such as ":en", falls through to
    // the variables below.
    if (language && *language) {
        const std::string list = language;
        const std::string first = list.substr(0, list.find(':'));
        if (!first.empty()) return first;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (value && *value) return value;
    }
    return std::string();
}

bool IsChineseLocale(const std::string& locale_name)
{
    // The list is matched as prefixes, so "zh_CN.UTF-8" counts and "zh_TW.UTF-8" does not. Plain
    // "zh" is compared whole, because as a prefix it would take in "zh_TW" too.
    return locale_name.find("China") != std::string::npos || locale_name.find("china") != std::string::npos ||
           std::any_of(std::begin(kSimplifiedChinese), std::end(kSimplifiedChinese),
                       [&](const char* prefix) { return locale_name.rfind(prefix, 0) == 0; }) ||
           locale_name == "zh";
}
