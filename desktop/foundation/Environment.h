#pragma once
// The desktop's view of Config.ini, the settings file it shares with the running service: one public
// member per key. Load reads the whole file; Save merges into the file as it is at that moment, under
// the lock the service takes too: it writes only the keys whose members this object changed since it
// last read or wrote them (and the keys the file lacks), keeps every other key, section and comment, and
// replaces the file atomically. A file with unreadable lines is never reset: its good lines are kept, the
// bad ones are logged and the old file is kept beside it as "Config.ini.bak" before a save.
//
// Secrets never stand in the file: the saved login password and the local administrator's password live
// in the user's keyring (PasswordVault) or, when no keyring answers, are not kept. A value that earlier
// versions left in the file is read once, moved to the keyring and blanked in the file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PasswordVault;

constexpr const char* kConfigFileName = "Config.ini";

class CEnvironment {
public:
    static CEnvironment& GetInstance();

    CEnvironment();  // every member at its first-run value
    virtual ~CEnvironment();
    CEnvironment(const CEnvironment&) = delete;
    CEnvironment& operator=(const CEnvironment&) = delete;

    // False when the file cannot be read or holds no section; the members then keep their values.
    bool Load(const std::string& path);
    // False when the lock cannot be taken or the file cannot be read or written; the file then stays
    // as it was.
    bool Save(const std::string& path);
    // False when the last Save had a secret to keep that no keyring took.
    bool SecretsKept() const { return secrets_kept_; }
    // The business sites of CustomWebUrl that the desktop opens itself, in their order; none when empty.
    std::vector<std::string> CustomWebBases() const;

    // The keyring in use; the user's keyring unless one is set (tests set their own).
    void SetPasswordVault(std::shared_ptr<PasswordVault> vault) { vault_ = std::move(vault); }

    std::string ServerIP;
    int32_t ServerPort = 0;
    int32_t UsePort = 0;  // 0 or 1
    int32_t AgentPort = 0;
    int32_t AudioPort1 = 0;
    int32_t AudioPort2 = 0;
    int32_t define = 0;
    std::string customizeip;
    std::string customizedomain;
    int32_t RecOption = 0;
    std::string RecServerIP;
    std::string RecPath;
    int32_t OutDialMode = 0;
    int32_t AecErl = 0;
    int32_t TCPTransfer = 0;  // 0 or 1
    int32_t UserAecErl = 0;  // 0 or 1
    int32_t AgentType = 0;  // 0 or 1
    std::string AgentPartNo;
    int32_t MicCtrl = 0;  // 0 or 1
    int32_t PCSpeaker = 0;  // 0 or 1
    int32_t DirectConnectToGateway = 0;  // 0 or 1
    int32_t UseAreaNo = 0;  // 0 or 1
    std::string AreaNo;
    int32_t OneKeyToPhone = 0;  // 0 or 1
    std::string PhoneNo;
    int32_t OutdialMobileAddZero = 0;  // 0 or 1
    int32_t LoginType = 0;
    int32_t MicBoost = 0;
    int32_t EarphoneBoost = 0;
    int32_t Volume = 0;
    int32_t Micphone = 0;
    int32_t EchoRemove = 0;  // 0 or 1
    int32_t AutoOffhook = 0;  // 0 or 1
    int32_t MicAttenuation = 0;  // 0 or 1
    int32_t DirectTransmit = 0;  // 0 or 1
    int32_t DTMFVolume = 0;
    int32_t LocalUseVAD = 0;  // 0 or 1
    int32_t AudioCapDev = 0;
    std::string AudioCapDevName;
    int32_t AudioRenderDev = 0;
    std::string AudioRenderDevName;
    std::string OutDialHead1;
    std::string OutDialHead2;
    int32_t TransferToIVR = 0;  // 0 or 1
    int32_t UseSipPhone = 0;  // 0 or 1
    std::string SipPhoneIP;
    int32_t SipPhonePort = 0;
    float AgentVolume = 0.0f;
    float ClientVolume = 0.0f;
    int32_t UsingVADMode = 0;  // 0 or 1
    int32_t GUISupportIEVersion = 0;
    std::string MarovendKey;
    std::string SmartOutDialHead;
    int32_t OutDialMobileGetAreaCode = 0;  // 0 or 1
    int32_t AutoReset = 0;
    int32_t OnHookDelay = 0;
    int32_t RecordRespectively = 0;  // 0 or 1
    int32_t RecOnDial = 0;  // 0 or 1
    int32_t EncodeUUIData = 0;  // 0 or 1
    int32_t RunningMode = 0;  // 0 or 1
    std::string CustomWebUrl;
    int32_t TransferWithCallNum = 0;  // 0 or 1
    std::string SMSServerIP;
    int32_t OpenWebpageInNewTag = 0;  // 0 or 1
    int32_t LoginSavePsw = 0;  // 0 or 1
    int32_t LoginSaveInfo = 0;  // 0 or 1
    std::string LoginCorporat;
    std::string LoginUserName;
    std::string LoginPassWord;
    float CaptureZoom = 0.0f;
    float PlayZoom = 0.0f;
    int32_t OcxPort = 0;
    int32_t ServicePort = 0;
    int32_t BeepSetIndex = 0;
    int32_t BeepSetFreq = 0;
    int32_t BeepSetDura = 0;
    std::string LocalAdminUser;
    std::string LocalAdminPwd;
    std::string WebLoginFirstUrl;
    std::string PageLoginPassword;  // a page's login of an account alone; none: such a login is refused
    std::string UserDefinedFirstUrl;
    std::string UserDefinedWebmainUrl;
    std::string UserDefinedLoginServerIP;
    int32_t UseUserDefinedServer = 0;  // 0 or 1
    int32_t UseUserDefinedWebPage = 0;  // 0 or 1
    int32_t UseUserDefinedWebMain = 0;  // 0 or 1
    int32_t UrlEncode = 0;  // 0 or 1
    int32_t AcdAndUserStateEnable = 0;  // 0 or 1
    int32_t IVRToAgentPrompt = 0;  // 0 or 1
    int32_t SendHeartPackEnable = 0;  // 0 or 1
    int32_t ChangePortEnable = 0;  // 0 or 1
    int32_t IntervalTime = 0;
    int32_t DatatransEnable = 0;  // 0 or 1
    int32_t DatatransIntervalTime = 0;
    int32_t redundancyRate = 0;
    int32_t VadMuteEnable = 0;  // 0 or 1
    int32_t TCPSelfDefine = 0;  // 0 or 1
    std::string TCPProxyIP;
    int32_t TCPProxyPort = 0;
    int32_t VirtualAppEnable = 0;  // 0 or 1
    std::string VirtualOCXIP;
    int32_t ACDAutoLoginTime = 0;
    int32_t DeliverClipBoard = 0;  // 0 or 1
    std::string UpdateServerHost;  // the update check's server; none: no check goes out
    int32_t UpdateHttps = 0;       // 0 or 1: the update server is asked over HTTPS
    std::string UpdatePublicKey;   // the update packages' signing key (Ed25519, base64); none: no package is taken
    std::string WebMonitorAllowedAddresses;  // monitor centre and server addresses, comma-separated; none: any
    std::vector<std::string> UnuseResetBtnAgents;
    std::string trunks;
    // Plain texts in memory only: LoginPassWord is the saved login password itself (no longer scrambled),
    // LocalAdminPwd the local administrator's.

private:
    struct Key;
    static const std::vector<Key>& Keys();
    std::string Render(const Key& key);
    void Take(const Key& key, const std::string& text);
    // A secret from the keyring, or a value earlier versions left in the file, moved to the keyring.
    void TakeSecret(const Key& key, const std::string& legacyValue);
    // The file's text with the values of the secret keys blanked, readable lines or not: what a backup keeps.
    static std::string WithoutSecrets(const std::string& text);
    PasswordVault& Vault();

    std::shared_ptr<PasswordVault> vault_;
    bool secrets_kept_ = true;
    // Per key, its text as this object last read or wrote it; the first-run text before that.
    std::vector<std::string> known_;
};
