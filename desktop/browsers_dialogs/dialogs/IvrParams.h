#pragma once
// The transfer-to-IVR choices the control reports: the language list, "#.#", the business-type list;
// each list holds "code,name" entries joined by ";". Only entries of exactly two fields are offered,
// by name.

#include <string>
#include <vector>

namespace call_dialogs {

struct IvrChoices {
    std::vector<std::string> languages;
    std::vector<std::string> business_types;
};

IvrChoices ParseIvrParams(const std::string& params);

}  // namespace call_dialogs
