// The eight functions a host program drives the library with. They only pack their arguments into
// requests for the dispatcher; SetChatObject also asks the sign-in server for the colleague's
// manager id on the caller's thread.

#include "chat/CChatThread.h"
#include "chat/ChatHttp.h"
#include "chat/ChatUtils.h"

#include <atomic>

namespace {

using namespace parlone;

std::atomic<CChatThread*> library{nullptr};

// The library object once it runs; null before InitializeWindow, after a failed start and after
// FreeInitializeWindow.
CChatThread* Running()
{
    CChatThread* chat = library;
    return chat && chat->running() ? chat : nullptr;
}

void Post(CChatThread* chat, int32_t id, std::string payload)
{
    chat->Post(_MESSAGE_ENTITY{id, std::move(payload)});
}

}  // namespace

extern "C" {

int InitializeWindow()
{
    if (library)
        return 1;
    auto* chat = new CChatThread(LoadChatSettings());  // one per process, never deleted
    library = chat;
    return chat->Start();
}

int FreeInitializeWindow()
{
    CChatThread* chat = library;
    return chat ? chat->Stop() : 1;
}

int ShowChatWindow(int x, int y, int third, int fourth)
{
    CChatThread* chat = Running();
    if (!chat)
        return 1;
    ChatShowRecord show;
    show.show = 1;
    show.x = x;
    show.y = y;
    show.third = third;
    show.fourth = fourth;
    Post(chat, kRequestShow, WriteShowRecord(show));
    return 0;
}

int HideChatWindow()
{
    CChatThread* chat = Running();
    if (!chat)
        return 1;
    Post(chat, kRequestShow, WriteShowRecord(ChatShowRecord{}));
    return 0;
}

int LoginToChatWindow(const char* agentNumber)
{
    CChatThread* chat = Running();
    if (!chat || !agentNumber)
        return 1;
    const ChatSettings& settings = chat->settings();
    ChatLoginRecord login;
    login.sdkAppId = settings.appId;
    login.accountType = settings.accountType;
    login.appIdAt3rd = settings.appIdText;
    login.identifier = agentNumber;
    Post(chat, kRequestLogin, WriteLoginRecord(login));
    return 0;
}

int SetChatObject(const char* text)
{
    CChatThread* chat = Running();
    if (!chat || !text || !chat->started())
        return 0;
    const std::string whole = text;
    const size_t bar = whole.find('|');
    const std::string agent = bar == std::string::npos ? whole : whole.substr(0, bar);
    ChatApiRecord record;
    record.target = kTargetColleague;
    record.kind = kKindOpenConversation;
    record.label = bar == std::string::npos ? whole : whole.substr(bar + 1);
    const std::string managerId =
        ParseManagerId(HttpGetString(RequestAgentInfo(chat->settings().signInBase, agent)));
    if (managerId.empty())
        return 1;
    record.identifier = managerId + "_" + agent;
    std::string packet;
    if (!WriteApiRecord(record, packet))
        return 1;  // a text too long for a record is refused, not cut
    Post(chat, kRequestChatApi, packet);
    chat->SetChatObjectText(AnsiToWide(whole));
    return 0;
}

int EndChatObject(const char* text)
{
    CChatThread* chat = Running();
    if (!chat || !text)
        return 0;
    ChatApiRecord record;
    record.target = kTargetHideChats;
    record.kind = kKindEndConversation;
    record.identifier = text;
    std::string packet;
    if (WriteApiRecord(record, packet))
        Post(chat, kRequestChatApi, packet);
    return 0;
}

bool IsChatWindowShow()
{
    return false;
}

}  // extern "C"
