#pragma once
// The requests of the exports and the records every thread of the library passes on, with their
// packet codecs.

#include <cstdint>
#include <string>
#include <vector>

namespace parlone {

enum RequestId : int32_t {
    kRequestShow = 1124,     // ShowChatWindow, HideChatWindow: a ChatShowRecord
    kRequestLogin = 1126,    // LoginToChatWindow: a ChatLoginRecord
    kRequestChatApi = 1134,  // SetChatObject, EndChatObject: a ChatApiRecord
};

// Where the window manager routes a record.
enum Target : int32_t {
    kTargetStop = -1,
    kTargetColleague = 0,
    kTargetVisitor = 1,
    kTargetNotify = 2,
    kTargetOwnId = 3,
    kTargetHideChats = 4,
};

// What a record says.
enum RecordKind : int32_t {
    kKindText = 1,
    kKindPicture = 2,
    kKindFace = 3,
    kKindSignedIn = 5,
    kKindOpenConversation = 6,
    kKindEndConversation = 7,
    kKindSendAccepted = 10,  // the IM service took a message the window sent (items: its ticket)
    kKindSendFailed = 11,    // it did not
};

}  // namespace parlone

// The request of an export as the dispatcher queues it.
struct _MESSAGE_ENTITY {
    int32_t id = 0;
    std::string payload;
};

namespace parlone {

struct ChatShowRecord {
    int32_t recordKind = 2;
    int32_t show = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t third = 0;
    int32_t fourth = 0;
};

struct ChatLoginRecord {
    uint32_t sdkAppId = 0;
    std::string accountType;
    std::string appIdAt3rd;
    std::string identifier;
    std::string reserved1;
    std::string reserved2;
    int64_t reserved3 = 0;
};

struct ChatApiRecord {
    bool history = false;
    int32_t target = 0;
    int32_t kind = 0;
    std::string identifier;
    std::string time;
    std::vector<std::string> items;
    std::string current;
    std::string label;
};

struct ChatImageRecord {
    int32_t type = 0;
    int32_t height = 0;
    int32_t width = 0;
    int32_t size = 0;
    std::string url;
    std::string path;
    bool downloaded = false;
};

std::string WriteShowRecord(const ChatShowRecord& record);
ChatShowRecord ReadShowRecord(const std::string& packet);
std::string WriteLoginRecord(const ChatLoginRecord& record);
ChatLoginRecord ReadLoginRecord(const std::string& packet);
// False when the record did not fit whole (the fields that fit are in the packet).
bool WriteApiRecord(const ChatApiRecord& record, std::string& packet);
std::string WriteApiRecord(const ChatApiRecord& record);
ChatApiRecord ReadApiRecord(const std::string& packet);
std::string WriteImageRecord(const ChatImageRecord& record);
ChatImageRecord ReadImageRecord(const std::string& packet);
void ClearApiRecord(ChatApiRecord& record);

}  // namespace parlone
