#pragma once
// The library's one binding of the IM SDK: set-up, callbacks, log-in, sending texts, pictures and
// faces, and history.

#include "standins/tim/tim_c.h"

#include <string>

namespace parlone {

// The SDK's callbacks as the dispatcher gives them: one pair per call, plus messages and connection.
struct ImCallbackTable {
    TIMMessageCB message{};
    TIMConnCB connection{};
    TIMCommCB login{};
    TIMCommCB logout{};
    TIMCommCB textSent{};
    TIMCommCB pictureSent{};
    TIMCommCB faceSent{};
    TIMGetMsgCB localMessages{};
};

class CImClient {
public:
    explicit CImClient(const std::string& dataFolder);  // TIMSetEnv, TIMSetMode, TIMSetPath, TIMInit
    ~CImClient();                                        // TIMLogout, TIMUninit
    CImClient(const CImClient&) = delete;
    CImClient& operator=(const CImClient&) = delete;

    void SetCallbacks(const ImCallbackTable& table);
    int Login(uint32_t appId, const TIMUserInfo& user, const std::string& signature);
    // Each send gives its `data` to the pair's callbacks; the message handle is the caller's.
    TIMMessageHandle SendText(const std::string& peer, const std::string& utf8, void* data);
    TIMMessageHandle SendImage(const std::string& peer, const std::string& path, void* data);
    bool SendFace(const std::string& peer, int index, void* data);
    void GetLocalMessages(int count, TIMMessageHandle anchor, const std::string& peer);

private:
    TIMMessageHandle Send(const std::string& peer, TIMMsgElemHandle element, TIMCommCB pair);

    ImCallbackTable table_;
};

}  // namespace parlone
