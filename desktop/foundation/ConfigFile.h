#pragma once
// The desktop's small histories in "TAMBRA_Client.ini" in the data folder: login names, companies,
// dialled numbers, the server-message choice and an older local-recording folder. Every call reads or
// writes the file itself (a write replaces it atomically); the object caches only the three lists.

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kHistoryFileName = "TAMBRA_Client.ini";

class CConfigFile {
public:
    CConfigFile() = default;
    virtual ~CConfigFile() = default;

    void SaveLoginNameHistory();
    void LoadLoginNameHistory();
    void SaveCompanyHistory();
    void LoadCompanyHistory();
    void SavePhoneNumHistory();
    void LoadPhoneNumHistory();

    bool GetMessageShow();  // [Message] Show, default 1
    void SetMessageShow(int32_t show);
    int32_t GetMessageId();  // [Message] MsgID, default 0
    void SetMessageId(int32_t id);

    // A value is read as at most kMaxValueBytes bytes.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def);
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    int32_t GetInt(const std::string& section, const std::string& key, int32_t def);

    static constexpr size_t kMaxValueBytes = 259;

    std::vector<std::string> phoneNumHistory;
    std::vector<std::string> companyHistory;
    std::vector<std::string> loginNameHistory;
    std::string path;

private:
    void SaveList(const char* section, const std::vector<std::string>& list, int32_t keys);
    void LoadList(const char* section, std::vector<std::string>& list, int32_t keys);
};
