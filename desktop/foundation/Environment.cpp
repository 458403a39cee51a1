/*
 * Loads and saves the client's settings in an INI file that a service may rewrite too, and keeps
 * the passwords among them in the keyring instead. The table from Keys() drives it all: Take puts
 * a row's text into its field or global, and Render turns it back into text. known_ holds, row by
 * row, the text last loaded or saved, so Save can write just what this object changed and leave
 * other values in the file alone. File work runs under a named lock; keyring calls stay outside
 * it.
 */
#include "desktop/foundation/Environment.h"

#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Globals.h"
#include "desktop/foundation/IniFile.h"
#include "desktop/foundation/PasswordVault.h"
#include "desktop/foundation/Utilities.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/named_mutex.h"
#include "service/foundation/string_utils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <variant>

namespace {

// Whoever else rewrites the file has to take the lock of this name in the file's folder, or it
// keeps nobody out.
const char* const kLockName = "ORVANTEL_CLIENT_ENVFILE_MUTEX";
const char* const kBackupSuffix = ".bak";
constexpr mode_t kNewFileMode = 0600;

enum class Kind { Text, Int, Bool, Float, MakeLog, JumpPage, List };

void SortUnique(std::vector<std::string>& list)
{
    // unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Each piece before a ";" is appended, an empty one too; the piece after the last ";" only when it
// is not empty.
void AppendPieces(std::vector<std::string>& list, const std::string& text)
{
    size_t start = 0;
    // For "7;;9;" this pushes "7", "" and "9" and leaves start at 5, the text's size, so the last
    // step adds nothing.
    for (size_t semicolon; (semicolon = text.find(';', start)) != std::string::npos; start = semicolon + 1)
        list.push_back(text.substr(start, semicolon - start));
    if (start < text.size()) list.push_back(text.substr(start));
}

std::string Joined(const std::vector<std::string>& list)
{
    std::string text;
    // The separator stands before each piece but the first, so no ";" trails. A list with an empty
    // piece, which sorts first, becomes ";7;9" and reads back as the same three pieces.
    for (size_t i = 0; i < list.size(); ++i) text += (i ? ";" : "") + list[i];
    return text;
}

// A list as the file holds it, in the form a save writes it.
std::string NormalizedList(const std::string& text)
{
    // Turns "9;7;9" into "7;9", the same form Render gives, so that the two texts can be compared.
    std::vector<std::string> list;
    AppendPieces(list, text);
    SortUnique(list);
    return Joined(list);
}

// A line may hold a secret: only the part before its '=' goes into the log.
void LogBadLines(const CIniFile& file, const std::string& path)
{
    for (const std::string& line : file.BadLines()) {
        // A line without "=" has no part known to be a mere name, so only its length is logged.
        const size_t equals = line.find('=');
        WriteGuiLog(path + ": unreadable line passed over (" +
                    (equals == std::string::npos ? std::to_string(line.size()) + " bytes"
                                                 : "key \"" + line.substr(0, equals) + "\"") +
                    ")");
    }
}

std::string Trimmed(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r\n\f\v");
    // Text of blanks alone has to leave here: begin would be npos and useless as a start. Past
    // this check the search from the end is sure to find a character.
    if (begin == std::string::npos) return std::string();
    return text.substr(begin, text.find_last_not_of(" \t\r\n\f\v") - begin + 1);
}

// Keeps the file as it was beside it, its secrets blanked, before a rewrite drops its unreadable lines.
bool KeepBackupIfLossy(const CIniFile& file, const std::string& path, const std::string& withoutSecrets)
{
    // True means the rewrite may go ahead, either because it loses nothing or because the copy was
    // written. On false both callers leave the file as it is.
    if (file.BadLines().empty()) return true;
    if (!platform::replace_file(path + kBackupSuffix, withoutSecrets, kNewFileMode)) return false;
    WriteGuiLog(path + " holds unreadable lines; the old file is kept as " + path + kBackupSuffix);
    return true;
}

}  // namespace

using MemberPointer =
    std::variant<std::monostate, std::string CEnvironment::*, int32_t CEnvironment::*, float CEnvironment::*>;

// One row of the settings table. The pointer's type has to fit the kind, since Take and Render
// fetch it with std::get, which throws on a mismatch: Text needs a string, Int and Bool an
// int32_t, Float a float. MakeLog, JumpPage and List rows leave it empty because their branches
// name the target themselves.
struct CEnvironment::Key {
    const char* section;
    const char* name;
    Kind kind;
    MemberPointer member;  // none for the keys held in globals and for the list
    // This and firstRun may differ: for Micphone a new object holds 21845, while loading a file
    // without the key gives 65535.
    const char* missing;   // what a load takes when the file lacks the key
    const char* firstRun;  // the constructor's value
};

namespace {

// Secrets that live in the keyring under the member's name; scrambled ones were saved by earlier
// versions as Base64 of the scrambled text, the others in the clear.
struct Secret {
    std::string CEnvironment::*member;
    const char* vaultName;
    bool scrambled;
};

// SecretOf finds a secret by its member pointer, so this list alone decides what goes to the
// keyring. A field taken off it would be written to the file in the clear by the next Save that
// finds it changed or its key absent. A new entry also needs a Text row in Keys().
const Secret kSecrets[] = {
    {&CEnvironment::LoginPassWord, "LoginPassWord", true},
    {&CEnvironment::LocalAdminPwd, "LocalAdminPwd", false},
    {&CEnvironment::PageLoginPassword, "PageLoginPassword", false},
};

}  // namespace

std::vector<std::string> CEnvironment::CustomWebBases() const
{
    // No setting means no bases, without relying on how split_string treats empty text.
    if (CustomWebUrl.empty()) return {};
    return quorvex::split_string(CustomWebUrl, ";");
}

// Builds the table on the first call and hands out the same one from then on. A row's position is
// also its index in known_ and in the arrays of Load and Save, so the rows must not change at run
// time. The last row keeps a pointer into g_DefaultUnuseResetBtnAgents, which therefore has to be
// constructed before the first call and stay unchanged afterwards.
const std::vector<CEnvironment::Key>& CEnvironment::Keys()
{
    // Section order and key order as a fresh file holds them.
    static const std::vector<Key> keys = {
    {"DataTrans", "ServerIP", Kind::Text, &CEnvironment::ServerIP, "", ""},
    {"DataTrans", "ServerPort", Kind::Int, &CEnvironment::ServerPort, "0", "0"},
    {"PortSettings", "UsePort", Kind::Bool, &CEnvironment::UsePort, "0", "0"},
    {"PortSettings", "AgentPort", Kind::Int, &CEnvironment::AgentPort, "0", "0"},
    {"PortSettings", "AudioPort1", Kind::Int, &CEnvironment::AudioPort1, "0", "0"},
    {"PortSettings", "AudioPort2", Kind::Int, &CEnvironment::AudioPort2, "0", "0"},
    {"PortSettings", "TCPTransfer", Kind::Bool, &CEnvironment::TCPTransfer, "0", "0"},
    {"PortSettings", "DirectConnectToGateway", Kind::Bool, &CEnvironment::DirectConnectToGateway, "0", "0"},
    {"PortSettings", "DirectTransmit", Kind::Bool, &CEnvironment::DirectTransmit, "1", "1"},
    {"LoginSettings", "define", Kind::Int, &CEnvironment::define, "1", "0"},
    {"LoginSettings", "customizeip", Kind::Text, &CEnvironment::customizeip, "", ""},
    {"LoginSettings", "customizedomain", Kind::Text, &CEnvironment::customizedomain, "", ""},
    {"LoginSettings", "AgentType", Kind::Bool, &CEnvironment::AgentType, "0", "0"},
    {"LoginSettings", "LoginType", Kind::Int, &CEnvironment::LoginType, "0", "0"},
    {"LoginSettings", "LoginSaveInfo", Kind::Bool, &CEnvironment::LoginSaveInfo, "1", "1"},
    {"LoginSettings", "LoginSavePsw", Kind::Bool, &CEnvironment::LoginSavePsw, "0", "0"},
    {"LoginSettings", "LoginUserName", Kind::Text, &CEnvironment::LoginUserName, "", ""},
    {"LoginSettings", "LoginPassWord", Kind::Text, &CEnvironment::LoginPassWord, "", ""},
    {"LoginSettings", "LoginCorporat", Kind::Text, &CEnvironment::LoginCorporat, "", ""},
    {"LoginSettings", "UseUserDefinedServer", Kind::Bool, &CEnvironment::UseUserDefinedServer, "0", "0"},
    {"LoginSettings", "UseUserDefinedWebPage", Kind::Bool, &CEnvironment::UseUserDefinedWebPage, "0", "0"},
    {"LoginSettings", "UseUserDefinedWebMain", Kind::Bool, &CEnvironment::UseUserDefinedWebMain, "0", "0"},
    {"LoginSettings", "WebLoginFirstUrl", Kind::Text, &CEnvironment::WebLoginFirstUrl, "", ""},
    {"LoginSettings", "PageLoginPassword", Kind::Text, &CEnvironment::PageLoginPassword, "", ""},
    {"LoginSettings", "UserDefinedFirstUrl", Kind::Text, &CEnvironment::UserDefinedFirstUrl, "", ""},
    {"LoginSettings", "UserDefinedWebmainUrl", Kind::Text, &CEnvironment::UserDefinedWebmainUrl, "", ""},
    {"LoginSettings", "UserDefinedLoginServerIP", Kind::Text, &CEnvironment::UserDefinedLoginServerIP, "", ""},
    {"RecSettings", "RecOption", Kind::Int, &CEnvironment::RecOption, "0", "1"},
    {"RecSettings", "RecServerIP", Kind::Text, &CEnvironment::RecServerIP, "", ""},
    {"RecSettings", "RecordRespectively", Kind::Bool, &CEnvironment::RecordRespectively, "0", "0"},
    {"RecSettings", "RecPath", Kind::Text, &CEnvironment::RecPath, "", ""},
    {"RecSettings", "RecOnDial", Kind::Bool, &CEnvironment::RecOnDial, "1", "1"},
    {"OutDialMode", "OutDialMode", Kind::Int, &CEnvironment::OutDialMode, "0", "0"},
    {"OutDialMode", "AgentPartNo", Kind::Text, &CEnvironment::AgentPartNo, "", ""},
    {"OutDialMode", "UseAreaNo", Kind::Bool, &CEnvironment::UseAreaNo, "0", "0"},
    {"OutDialMode", "AreaNo", Kind::Text, &CEnvironment::AreaNo, "", ""},
    {"OutDialMode", "OneKeyToPhone", Kind::Bool, &CEnvironment::OneKeyToPhone, "0", "0"},
    {"OutDialMode", "PhoneNo", Kind::Text, &CEnvironment::PhoneNo, "", ""},
    {"OutDialMode", "OutdialMobileAddZero", Kind::Bool, &CEnvironment::OutdialMobileAddZero, "0", "0"},
    {"OutDialMode", "AutoOffhook", Kind::Bool, &CEnvironment::AutoOffhook, "0", "0"},
    {"OutDialMode", "TransferWithCallNum", Kind::Bool, &CEnvironment::TransferWithCallNum, "0", "0"},
    {"OutDialMode", "EncodeUUIData", Kind::Bool, &CEnvironment::EncodeUUIData, "1", "1"},
    {"OutDialMode", "trunks", Kind::Text, &CEnvironment::trunks, "", ""},
    {"OutDialMode", "OutDialHead1", Kind::Text, &CEnvironment::OutDialHead1, "", ""},
    {"OutDialMode", "OutDialHead2", Kind::Text, &CEnvironment::OutDialHead2, "", ""},
    {"OutDialMode", "TransferToIVR", Kind::Bool, &CEnvironment::TransferToIVR, "0", "0"},
    {"OutDialMode", "OnHookDelay", Kind::Int, &CEnvironment::OnHookDelay, "0", "0"},
    {"OutDialMode", "OutDialMobileGetAreaCode", Kind::Bool, &CEnvironment::OutDialMobileGetAreaCode, "1", "1"},
    {"OutDialMode", "SmartOutDialHead", Kind::Text, &CEnvironment::SmartOutDialHead, "", ""},
    {"Sound", "UserAecErl", Kind::Bool, &CEnvironment::UserAecErl, "1", "1"},
    {"Sound", "AecErl", Kind::Int, &CEnvironment::AecErl, "30", "30"},
    {"Sound", "PCSpeaker", Kind::Bool, &CEnvironment::PCSpeaker, "0", "1"},
    {"Sound", "MicBoost", Kind::Int, &CEnvironment::MicBoost, "0", "0"},
    {"Sound", "EarphoneBoost", Kind::Int, &CEnvironment::EarphoneBoost, "0", "0"},
    {"Sound", "Volume", Kind::Int, &CEnvironment::Volume, "43690", "43690"},
    {"Sound", "Micphone", Kind::Int, &CEnvironment::Micphone, "65535", "21845"},
    {"Sound", "EchoRemove", Kind::Bool, &CEnvironment::EchoRemove, "0", "0"},
    {"Sound", "MicAttenuation", Kind::Bool, &CEnvironment::MicAttenuation, "1", "0"},
    {"Sound", "DTMFVolume", Kind::Int, &CEnvironment::DTMFVolume, "2000", "2000"},
    {"Sound", "LocalUseVAD", Kind::Bool, &CEnvironment::LocalUseVAD, "1", "1"},
    {"Sound", "UsingVADMode", Kind::Bool, &CEnvironment::UsingVADMode, "1", "1"},
    {"Sound", "MicCtrl", Kind::Bool, &CEnvironment::MicCtrl, "1", "0"},
    {"WebURL", "OpenWebpageInNewTag", Kind::Bool, &CEnvironment::OpenWebpageInNewTag, "1", "1"},
    {"WebURL", "CustomWebUrl", Kind::Text, &CEnvironment::CustomWebUrl, "", ""},
    {"WebURL", "GUISupportIEVersion", Kind::Int, &CEnvironment::GUISupportIEVersion, "0", "0"},
    {"WebURL", "UrlEncode", Kind::Bool, &CEnvironment::UrlEncode, "0", "0"},
    {"WebURL", "JumpPageUrl", Kind::JumpPage, {}, kDefaultJumpPageUrl, kDefaultJumpPageUrl},
    {"AudioDev", "AudioCapDev", Kind::Int, &CEnvironment::AudioCapDev, "0", "0"},
    {"AudioDev", "AudioCapDevName", Kind::Text, &CEnvironment::AudioCapDevName, "", ""},
    {"AudioDev", "AudioRenderDev", Kind::Int, &CEnvironment::AudioRenderDev, "0", "0"},
    {"AudioDev", "AudioRenderDevName", Kind::Text, &CEnvironment::AudioRenderDevName, "", ""},
    {"Log", "MakeLog", Kind::MakeLog, {}, "0", "1"},
    {"SMS", "SMSServerIP", Kind::Text, &CEnvironment::SMSServerIP, "", ""},
    {"System", "RunningMode", Kind::Bool, &CEnvironment::RunningMode, "0", "0"},
    {"System", "AutoReset", Kind::Int, &CEnvironment::AutoReset, "0", "1"},
    {"System", "MarovendKey", Kind::Text, &CEnvironment::MarovendKey, "", ""},
    {"System", "IVRToAgentPrompt", Kind::Bool, &CEnvironment::IVRToAgentPrompt, "0", "0"},
    {"System", "TCPSelfDefine", Kind::Bool, &CEnvironment::TCPSelfDefine, "0", "0"},
    {"System", "TCPProxyIP", Kind::Text, &CEnvironment::TCPProxyIP, "", ""},
    {"System", "TCPProxyPort", Kind::Int, &CEnvironment::TCPProxyPort, "0", "0"},
    {"System", "DeliverClipBoard", Kind::Bool, &CEnvironment::DeliverClipBoard, "1", "1"},
    {"Volume", "AgentVolume", Kind::Float, &CEnvironment::AgentVolume, "1.0", "1.0"},
    {"Volume", "ClientVolume", Kind::Float, &CEnvironment::ClientVolume, "1.0", "1.0"},
    {"Volume", "CaptureZoom", Kind::Float, &CEnvironment::CaptureZoom, "1.0", "1.0"},
    {"Volume", "PlayZoom", Kind::Float, &CEnvironment::PlayZoom, "1.0", "1.0"},
    {"SipPhone", "UseSipPhone", Kind::Bool, &CEnvironment::UseSipPhone, "0", "0"},
    {"SipPhone", "SipPhoneIP", Kind::Text, &CEnvironment::SipPhoneIP, "", "0.0.0.0"},
    {"SipPhone", "SipPhonePort", Kind::Int, &CEnvironment::SipPhonePort, "0", "0"},
    {"AgentOcxPort", "OcxPort", Kind::Int, &CEnvironment::OcxPort, "57498", "57498"},
    {"AgentOcxPort", "ServicePort", Kind::Int, &CEnvironment::ServicePort, "57499", "57499"},
    {"BeepSet", "Index", Kind::Int, &CEnvironment::BeepSetIndex, "0", "0"},
    {"BeepSet", "Freq", Kind::Int, &CEnvironment::BeepSetFreq, "3800", "3800"},
    {"BeepSet", "Dura", Kind::Int, &CEnvironment::BeepSetDura, "120", "120"},
    {"LocalAdmin", "User", Kind::Text, &CEnvironment::LocalAdminUser, "", ""},
    {"LocalAdmin", "Pwd", Kind::Text, &CEnvironment::LocalAdminPwd, "", ""},
    {"AcdAndUserState", "Enable", Kind::Bool, &CEnvironment::AcdAndUserStateEnable, "0", "0"},
    {"SendHeartPack", "Enable", Kind::Bool, &CEnvironment::SendHeartPackEnable, "0", "0"},
    {"ChangePort", "Enable", Kind::Bool, &CEnvironment::ChangePortEnable, "0", "0"},
    {"ChangePort", "IntervalTime", Kind::Int, &CEnvironment::IntervalTime, "300", "300"},
    {"ChangePort", "DatatransEnable", Kind::Bool, &CEnvironment::DatatransEnable, "0", "0"},
    {"ChangePort", "DatatransIntervalTime", Kind::Int, &CEnvironment::DatatransIntervalTime, "300", "300"},
    {"redundancy", "redundancyRate", Kind::Int, &CEnvironment::redundancyRate, "1", "0"},
    {"VadMute", "Enable", Kind::Bool, &CEnvironment::VadMuteEnable, "0", "0"},
    {"VirtualApp", "Enable", Kind::Bool, &CEnvironment::VirtualAppEnable, "0", "0"},
    {"VirtualApp", "VirtualOCXIP", Kind::Text, &CEnvironment::VirtualOCXIP, "", "0.0.0.0"},
    {"ACDAutoLoginTime", "time", Kind::Int, &CEnvironment::ACDAutoLoginTime, "60", "60"},
    {"Update", "ServerHost", Kind::Text, &CEnvironment::UpdateServerHost, "", ""},
    {"Update", "Https", Kind::Bool, &CEnvironment::UpdateHttps, "0", "0"},
    {"Update", "PublicKey", Kind::Text, &CEnvironment::UpdatePublicKey, "", ""},
    {"WebMonitor", "AllowedAddresses", Kind::Text, &CEnvironment::WebMonitorAllowedAddresses, "", ""},
    {"ClientUISetting", "UnuseResetBtnAgents", Kind::List, {}, g_DefaultUnuseResetBtnAgents.c_str(), ""},
    };
    return keys;
}

// The object is made on the first call, and with it the constructor sets g_MakeLog and
// g_JumpPageUrl to their first-run values; whatever was put into these globals earlier is lost at
// that moment.
CEnvironment& CEnvironment::GetInstance()
{
    static CEnvironment instance;
    return instance;
}

CEnvironment::CEnvironment()
{
    // Render's text is stored rather than firstRun itself, because Save compares against Render
    // and a number may be spelled differently there. After this loop known_ has one entry for each
    // row, which Load and Save rely on when they index it. Without a Load, Save thus adds the keys
    // the file lacks and overwrites only those changed since construction.
    for (const Key& key : Keys()) {
        Take(key, key.firstRun);
        known_.push_back(Render(key));
    }
}

CEnvironment::~CEnvironment() = default;

PasswordVault& CEnvironment::Vault()
{
    // Made on first use, so that merely constructing the settings does not set up the keyring
    // access.
    if (!vault_) vault_ = MakeKeyringVault();
    return *vault_;
}

// Stores a row's text in its field or global. atoi gives 0 for text that does not start with a
// number, so a Bool of "true" becomes 0 and one of "5" becomes 1. Nothing is checked against a
// range.
void CEnvironment::Take(const Key& key, const std::string& text)
{
    const int32_t number = std::atoi(text.c_str());
    switch (key.kind) {
    case Kind::Text: this->*std::get<std::string CEnvironment::*>(key.member) = text; break;
    case Kind::Int: this->*std::get<int32_t CEnvironment::*>(key.member) = number; break;
    case Kind::Bool: this->*std::get<int32_t CEnvironment::*>(key.member) = number != 0 ? 1 : 0; break;
    case Kind::Float:
        this->*std::get<float CEnvironment::*>(key.member) = static_cast<float>(CIniFile::ParseDouble(text));
        break;
    case Kind::MakeLog: g_MakeLog = number != 0 ? 1 : 0; break;
    case Kind::JumpPage: g_JumpPageUrl = text; break;
    // The pieces are added to the list, not put in its place: with "7" held and "9;7" in the file
    // the list becomes 7 and 9. A repeated load thus never drops an entry.
    case Kind::List:
        AppendPieces(UnuseResetBtnAgents, text);
        SortUnique(UnuseResetBtnAgents);
        break;
    }
}

// Gives the text that Save writes for a row and that known_ is compared with, so one value must
// always give the same text. It reads the current field or global, which also catches changes made
// directly to g_MakeLog and g_JumpPageUrl.
std::string CEnvironment::Render(const Key& key)
{
    switch (key.kind) {
    case Kind::Text: return this->*std::get<std::string CEnvironment::*>(key.member);
    case Kind::Int: return std::to_string(this->*std::get<int32_t CEnvironment::*>(key.member));
    case Kind::Bool: return this->*std::get<int32_t CEnvironment::*>(key.member) != 0 ? "1" : "0";
    case Kind::Float: return CIniFile::FormatDouble(this->*std::get<float CEnvironment::*>(key.member));
    case Kind::MakeLog: return g_MakeLog != 0 ? "1" : "0";
    case Kind::JumpPage: return g_JumpPageUrl;
    case Kind::List:
        // Sorting again makes equal sets give equal text, in whatever order the entries were
        // added; this is why rendering may reorder the list.
        SortUnique(UnuseResetBtnAgents);
        return Joined(UnuseResetBtnAgents);
    }
    return std::string();
}

namespace {

// Returns the secret's entry for a member pointer, or null for an ordinary setting, which is how
// Load and Save tell the two apart. The type is tested before std::get, which would throw for the
// numeric rows and the empty ones. The entry lies in a static array, so the pointer stays valid.
const Secret* SecretOf(const MemberPointer& member)
{
    for (const Secret& secret : kSecrets)
        if (std::holds_alternative<std::string CEnvironment::*>(member) &&
            std::get<std::string CEnvironment::*>(member) == secret.member)
            return &secret;
    return nullptr;
}

}  // namespace

// Copies the file's text and cuts the values of the secret keys. It works on the raw text instead
// of a parsed CIniFile because the backup has to keep the unreadable lines as well. Section and
// key name must both match a secret row.
std::string CEnvironment::WithoutSecrets(const std::string& text)
{
    std::string out;
    std::string section;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The line keeps its line feed, so joining the pieces restores the text exactly; a last
        // line without one runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        at = end;
        // Whichever of these characters comes first decides the kind of line, so a "[" or "="
        // inside a comment or a value changes nothing.
        const size_t special = line.find_first_of(";#[=");
        if (special != std::string::npos && line[special] == '[') {
            const size_t close = line.rfind(']');
            // For "[Log]" special is 0 and close is 4, so substr(1, 3) gives "Log". A line without
            // a closing bracket leaves the current section in force.
            if (close != std::string::npos && close > special) section = Trimmed(line.substr(special + 1, close - special - 1));
        } else if (special != std::string::npos && line[special] == '=') {
            const std::string name = Trimmed(line.substr(0, special));
            for (const Key& key : Keys()) {
                if (SecretOf(key.member) && section == key.section && name == key.name) {
                    // The line ending is put back after the cut, so "LoginPassWord=abc" with CR LF
                    // becomes "LoginPassWord=" with CR LF and the next line does not run into it.
                    const bool crlf = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0;
                    const bool lf = !crlf && line.back() == '\n';
                    line = line.substr(0, special + 1) + (crlf ? "\r\n" : lf ? "\n" : "");
                }
            }
        }
        out += line;
    }
    return out;
}

// Fills a secret's field from the keyring or, when the file still held a value, from that value,
// which then replaces the keyring's entry. The key must be one of the secrets, since SecretOf's
// result is used without a null check. If the keyring refuses, the field still holds the password
// for this run.
void CEnvironment::TakeSecret(const Key& key, const std::string& legacyValue)
{
    const Secret& secret = *SecretOf(key.member);
    std::string& member = this->*secret.member;
    if (legacyValue.empty()) {
        member = Vault().Lookup(secret.vaultName).value_or("");
        return;
    }
    member = secret.scrambled ? DecodeLegacySavedPassword(legacyValue) : legacyValue;
    if (Vault().Store(secret.vaultName, member))
        WriteGuiLog(std::string("Config.ini: ") + key.name + " moved to the keyring");
    else
        WriteGuiLog(std::string("Config.ini: no keyring answers; ") + key.name + " is no longer saved");
}

// Reads the file into the fields and globals in two stages: ordinary settings under the lock, then
// secrets from the keyring once the lock is gone. False means the file could not be read or
// parsed, and then no field has been touched. A failure of the rewrite or of the keyring is only
// logged and still returns true.
bool CEnvironment::Load(const std::string& path)
{
    const std::vector<Key>& keys = Keys();
    std::vector<std::string> legacySecrets(keys.size());
    {
        // The inner block exists for this lock: it ends before the keyring loop starts. A load
        // goes on without the lock, as it mainly reads, whereas Save gives up.
        platform::named_mutex envLock(platform::folder_of(path), kLockName);
        if (!envLock.lock()) WriteGuiLog("Config.ini: cannot take the lock " + envLock.path() + "; loading without it");
        std::string text;
        if (platform::read_file(path, text) != 0) return false;
        CIniFile file(path);
        const bool readable = file.ReadText(text);
        LogBadLines(file, path);
        if (!readable) return false;

        // Set only when a secret still has a value in the file, so an ordinary load does not
        // rewrite it. If the rewrite fails, the value stays there and a later load can move it.
        bool moving = false;
        for (size_t i = 0; i < keys.size(); ++i) {
            const Key& key = keys[i];
            const std::string value = file.GetValue(key.section, key.name, key.missing);
            if (!SecretOf(key.member)) {
                Take(key, value);
                // The list keeps entries the file lost since: they count as this object's change.
                known_[i] = key.kind == Kind::List ? NormalizedList(value) : Render(key);
            } else if (!value.empty()) {
                legacySecrets[i] = value;
                file.SetValue(key.section, key.name, "");
                moving = true;
            }
        }
        // Legacy secrets leave the file at once, whatever happens to this object later.
        if (moving && (!KeepBackupIfLossy(file, path, WithoutSecrets(text)) || !file.WriteFile()))
            WriteGuiLog("Config.ini: cannot rewrite " + path + " without its saved passwords");
    }
    // The keyring may ask the user to unlock it: never while the service waits for the file.
    for (size_t i = 0; i < keys.size(); ++i) {
        // Ordinary rows got their known_ entry above; a secret gets its own only now, after its
        // field is filled.
        if (!SecretOf(keys[i].member)) continue;
        TakeSecret(keys[i], legacySecrets[i]);
        known_[i] = Render(keys[i]);
    }
    return true;
}

// Stores changed secrets in the keyring, then merges the other changes into the file as it stands
// now, all from one read to one write under the lock. False means the file was not updated; known_
// then stays as it was, so the same changes are tried again by the next Save. Secrets may have
// reached the keyring even so.
bool CEnvironment::Save(const std::string& path)
{
    const std::vector<Key>& keys = Keys();
    std::vector<std::string> written(keys.size());
    // Turns false only when a secret with a value could not be stored. A failed Forget is logged
    // but does not count, and neither stops the rest of the save.
    secrets_kept_ = true;
    for (size_t i = 0; i < keys.size(); ++i) {
        const Secret* secret = SecretOf(keys[i].member);
        if (!secret) continue;
        written[i] = this->*secret->member;
        // An unchanged secret does not reach the keyring, so an ordinary save cannot make it ask
        // for an unlock.
        if (written[i] == known_[i]) continue;
        const bool kept =
            written[i].empty() ? Vault().Forget(secret->vaultName) : Vault().Store(secret->vaultName, written[i]);
        if (!kept) WriteGuiLog(std::string("Config.ini: no keyring answers; ") + keys[i].name + " is not saved");
        if (!kept && !written[i].empty()) secrets_kept_ = false;
    }

    platform::named_mutex envLock(platform::folder_of(path), kLockName);
    if (!envLock.lock()) {
        // Without the lock the service may rewrite the file at the same moment.
        WriteGuiLog("Config.ini: cannot take the lock " + envLock.path() + "; changes to " + path + " not saved");
        return false;
    }
    std::string text;
    const int error = platform::read_file(path, text);
    // A missing file is the normal first save: text stays empty, each key counts as absent, and
    // the table's order becomes the file's. Any other error stops here, since going on would
    // replace a file whose content is unknown.
    if (error != 0 && error != ENOENT) {
        WriteGuiLog("Config.ini: cannot read " + path + "; changes not saved");
        return false;
    }
    CIniFile file(path);
    file.ReadText(text);
    LogBadLines(file, path);
    // The copy has to exist before the file is written, because the rewrite drops the lines
    // CIniFile could not read.
    if (!KeepBackupIfLossy(file, path, WithoutSecrets(text))) {
        WriteGuiLog("Config.ini: cannot keep a copy of " + path + "; changes not saved");
        return false;
    }

    for (size_t i = 0; i < keys.size(); ++i) {
        const Key& key = keys[i];
        const bool present = file.FindKeyInSection(file.FindSection(key.section), key.name) >= 0;
        if (SecretOf(key.member)) {
            // The key stays in the file, always empty.
            if (!present || !file.GetValue(key.section, key.name).empty()) file.SetValue(key.section, key.name, "");
            continue;
        }
        // Say known_ and this object both have "0" and the file now has "5": the 5 stays. Had this
        // object changed to "3", the file would get 3, even over the 5. The object does not take
        // up the 5 itself until the next Load.
        written[i] = Render(key);
        // A key this object did not change keeps what the file holds: the service may have set it.
        if (!present || written[i] != known_[i]) file.SetValue(key.section, key.name, written[i]);
    }
    if (!file.WriteFile()) {
        WriteGuiLog("Config.ini: cannot write " + path + "; changes not saved");
        return false;
    }
    // Done only after a successful write, since from here on these texts count as saved.
    known_ = std::move(written);
    return true;
}
