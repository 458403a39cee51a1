/*
 * Splits the reported text at the first "#.#" and reads each half into a list of names, in the
 * order given. Without the separator the whole text is the language list and there are no business
 * types.
 */
#include "desktop/browsers_dialogs/dialogs/IvrParams.h"

#include "service/foundation/Spliter.h"

namespace call_dialogs {

namespace {

constexpr const char* kListSeparator = "#.#";

std::vector<std::string> names(const std::string& list)
{
    std::vector<std::string> offered;
    const CSpliter entries(list, ";", ",", "");
    for (const CSpliter& entry : entries.children) {
        // "1,English" offers "English"; "1" or "1,a,b" offers nothing.
        if (entry.children.size() == 2) offered.push_back(entry.children[1].value);
    }
    return offered;
}

}  // namespace

IvrChoices ParseIvrParams(const std::string& params)
{
    const size_t cut = params.find(kListSeparator);
    if (cut == std::string::npos) return {names(params), {}};
    // 3 is the length of "#.#".
    return {names(params.substr(0, cut)), names(params.substr(cut + 3))};
}

}  // namespace call_dialogs
