/*
 * Drives the IM SDK's C calls through one object whose lifetime spans TIMInit to TIMUninit.
 * SetCallbacks comes before log-in, sends and history, since each of them takes its callbacks from
 * the table stored there. Text, picture and face sends each build one element and meet in Send,
 * which wraps it in a message; the sender's own data pointer travels with a copy of the stored
 * pair.
 */
#include "chat/CImClient.h"

#include <chrono>
#include <thread>

namespace parlone {
namespace {

// The SDK is given a moment after each call that starts network work.
void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

CImClient::CImClient(const std::string& dataFolder)
{
    TIMSetEnv(0);
    TIMSetMode(1);
    TIMSetPath(dataFolder.c_str());
    TIMInit();
}

CImClient::~CImClient()
{
    // A client that never received a log-out pair skips TIMLogout and goes straight to TIMUninit.
    if (table_.logout.OnSuccess && table_.logout.OnError) {
        TIMLogout(&table_.logout);
        Pause();
    }
    TIMUninit();
}

void CImClient::SetCallbacks(const ImCallbackTable& table)
{
    // The table is copied first because the SDK is handed addresses inside the member; setting the
    // self pointer before the copy would leave it naming the caller's structure.
    table_ = table;
    table_.connection.data = &table_.connection;  // the structure names itself, as the SDK expects
    if (table_.message.OnNewMessage)
        TIMSetMessageCallBack(&table_.message);
    if (table_.connection.OnConnected && table_.connection.OnDisconnected)
        TIMSetConnCallBack(&table_.connection);
}

int CImClient::Login(uint32_t appId, const TIMUserInfo& user, const std::string& signature)
{
    if (!table_.login.OnSuccess || !table_.login.OnError)
        return 0;
    TIMCommCB pair = table_.login;
    const int result = TIMLogin(appId, &user, signature.c_str(), &pair);
    Pause();
    return result;
}

// Takes over the element and destroys it on either outcome. A returned message belongs to the
// caller; null means SendMsg refused it and the message is already destroyed.
TIMMessageHandle CImClient::Send(const std::string& peer, TIMMsgElemHandle element, TIMCommCB pair)
{
    TIMConversationHandle conversation = CreateConversation();
    TIMGetConversation(conversation, kCnvC2C, peer.c_str());
    TIMMessageHandle message = CreateTIMMessage();
    AddElem(message, element);
    const int sent = SendMsg(conversation, message, &pair);
    Pause();
    DestroyConversation(conversation);
    DestroyElem(element);
    if (sent != 0) {
        DestroyTIMMessage(message);
        return nullptr;
    }
    return message;
}

TIMMessageHandle CImClient::SendText(const std::string& peer, const std::string& utf8, void* data)
{
    TIMMsgElemHandle element = CreateMsgTextElem();
    SetContent(element, utf8.c_str());
    TIMCommCB pair = table_.textSent;
    // Only the local copy gets the data pointer, so the stored pair stays unchanged for the next
    // send.
    pair.data = data;
    return Send(peer, element, pair);
}

TIMMessageHandle CImClient::SendImage(const std::string& peer, const std::string& path, void* data)
{
    if (!table_.pictureSent.OnSuccess || !table_.pictureSent.OnError)
        return nullptr;
    TIMMsgElemHandle element = CreateMsgImageElem();
    SetImageElemPath(element, path.c_str(), static_cast<uint32_t>(path.size()));
    TIMCommCB pair = table_.pictureSent;
    pair.data = data;
    return Send(peer, element, pair);
}

bool CImClient::SendFace(const std::string& peer, int index, void* data)
{
    TIMMsgElemHandle element = CreateFaceElemHandle();
    SetFaceElemIndex(element, index);
    TIMCommCB pair = table_.faceSent;
    pair.data = data;
    TIMMessageHandle message = Send(peer, element, pair);
    if (!message)
        return false;
    // Callers learn only true or false here, so the handle has to be released before returning.
    DestroyTIMMessage(message);
    return true;
}

void CImClient::GetLocalMessages(int count, TIMMessageHandle anchor, const std::string& peer)
{
    TIMConversationHandle conversation = CreateConversation();
    TIMGetConversation(conversation, kCnvC2C, peer.c_str());
    GetLocalMsgs(conversation, count, anchor, &table_.localMessages);
    // The SDK copied what it needs: the conversation is not kept for the answer.
    DestroyConversation(conversation);
}

}  // namespace parlone
