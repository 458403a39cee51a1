/*
 * Keeps short history lists and single settings in one INI file. Getters parse the file anew, and
 * setters read it, change their keys and write the whole back, so path must be set before any
 * call. A list lies under the keys 1, 2, 3 and on, up to a fixed count for its section.
 */
#include "desktop/foundation/ConfigFile.h"

#include "desktop/foundation/IniFile.h"

#include <cstdlib>

namespace {

const char* const kLoginNames = "LoginNameHistory";
const char* const kCompanies = "CompanyHistory";
const char* const kPhoneNumbers = "PhoneNumHistory";
const char* const kMessage = "Message";
constexpr int32_t kLoginNameKeys = 10;
constexpr int32_t kCompanyKeys = 5;
constexpr int32_t kPhoneNumberKeys = 10;

CIniFile ReadHistory(const std::string& path)
{
    CIniFile file(path);
    file.ReadFile();
    return file;
}

}  // namespace

void CConfigFile::SaveList(const char* section, const std::vector<std::string>& list, int32_t keys)
{
    CIniFile file = ReadHistory(path);
    // Every numbered key is written, those past the list's end as empty, so that entries of a
    // longer earlier list vanish: two companies fill keys 1 and 2 and blank 3 to 5. Entries beyond
    // the key count are not stored.
    for (int32_t i = 0; i < keys; ++i)
        file.SetValue(section, std::to_string(i + 1), static_cast<size_t>(i) < list.size() ? list[i] : "");
    file.WriteFile();
}

void CConfigFile::LoadList(const char* section, std::vector<std::string>& list, int32_t keys)
{
    list.clear();
    const CIniFile file = ReadHistory(path);
    for (int32_t i = 0; i < keys; ++i) {
        std::string value = file.GetValue(section, std::to_string(i + 1), "").substr(0, kMaxValueBytes);
        // Empty values are skipped, so gaps close up: A, empty, B loads as two entries, which the
        // next save puts under 1 and 2.
        if (!value.empty()) list.push_back(std::move(value));
    }
}

void CConfigFile::SaveLoginNameHistory() { SaveList(kLoginNames, loginNameHistory, kLoginNameKeys); }
void CConfigFile::LoadLoginNameHistory() { LoadList(kLoginNames, loginNameHistory, kLoginNameKeys); }
void CConfigFile::SaveCompanyHistory() { SaveList(kCompanies, companyHistory, kCompanyKeys); }
void CConfigFile::LoadCompanyHistory() { LoadList(kCompanies, companyHistory, kCompanyKeys); }
void CConfigFile::SavePhoneNumHistory() { SaveList(kPhoneNumbers, phoneNumHistory, kPhoneNumberKeys); }
void CConfigFile::LoadPhoneNumHistory() { LoadList(kPhoneNumbers, phoneNumHistory, kPhoneNumberKeys); }

bool CConfigFile::GetMessageShow() { return GetInt(kMessage, "Show", 1) != 0; }
void CConfigFile::SetMessageShow(int32_t show) { WriteString(kMessage, "Show", std::to_string(show)); }
int32_t CConfigFile::GetMessageId() { return GetInt(kMessage, "MsgID", 0); }
void CConfigFile::SetMessageId(int32_t id) { WriteString(kMessage, "MsgID", std::to_string(id)); }

std::string CConfigFile::GetString(const std::string& section, const std::string& key, const std::string& def)
{
    return ReadHistory(path).GetValue(section, key, def).substr(0, kMaxValueBytes);
}

void CConfigFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    CIniFile file = ReadHistory(path);
    file.SetValue(section, key, value);
    file.WriteFile();
}

int32_t CConfigFile::GetInt(const std::string& section, const std::string& key, int32_t def)
{
    const CIniFile file = ReadHistory(path);
    const int32_t s = file.FindSection(section);
    // The default serves only a missing key; a present value that does not start with a number
    // gives 0 through atoi.
    return file.FindKeyInSection(s, key) < 0 ? def : std::atoi(file.GetValue(section, key).c_str());
}
