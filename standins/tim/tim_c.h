#pragma once
// The IM SDK's C interface as the chat library calls it. Handles are opaque; message handles given
// to the new-message and history callbacks are valid only while the callback runs unless cloned.
// Every callback runs on the SDK's own thread, never on the caller's.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* TIMConversationHandle;
typedef void* TIMMessageHandle;
typedef void* TIMMsgElemHandle;
typedef void* TIMImageHandle;
typedef void* TIMProfileHandle;

enum { kCnvC2C = 1 };
enum { kElemText = 1, kElemImage = 2, kElemFace = 6 };

typedef void (*CBOnNewMessage)(TIMMessageHandle* handles, uint32_t count, void* data);
typedef struct {
    CBOnNewMessage OnNewMessage;
    void* data;
} TIMMessageCB;

typedef void (*CBOnConnected)(void* data);
typedef void (*CBOnDisconnected)(int code, const char* desc, void* data);
typedef struct {
    CBOnConnected OnConnected;
    CBOnDisconnected OnDisconnected;
    void* data;
} TIMConnCB;

typedef void (*CBCommOnSuccess)(void* data);
typedef void (*CBCommOnError)(int code, const char* desc, void* data);
typedef struct {
    CBCommOnSuccess OnSuccess;
    CBCommOnError OnError;
    void* data;
} TIMCommCB;

typedef void (*CBGetMsgOnSuccess)(TIMMessageHandle* handles, uint32_t count, void* data);
typedef struct {
    CBGetMsgOnSuccess OnSuccess;
    CBCommOnError OnError;
    void* data;
} TIMGetMsgCB;

typedef struct {
    const char* accountType;
    const char* appIdAt3rd;
    const char* identifier;
} TIMUserInfo;

void TIMSetEnv(int env);
void TIMSetMode(int mode);
void TIMSetPath(const char* path);
int TIMInit(void);
void TIMUninit(void);
void TIMSetMessageCallBack(TIMMessageCB* callback);
void TIMSetConnCallBack(TIMConnCB* callback);
int TIMLogin(uint32_t sdkAppId, const TIMUserInfo* user, const char* sig, TIMCommCB* callback);
int TIMLogout(TIMCommCB* callback);

TIMConversationHandle CreateConversation(void);
int TIMGetConversation(TIMConversationHandle conversation, int type, const char* peer);
void DestroyConversation(TIMConversationHandle conversation);

TIMMessageHandle CreateTIMMessage(void);
TIMMessageHandle CloneTIMMessage(TIMMessageHandle message);
void DestroyTIMMessage(TIMMessageHandle message);
TIMMsgElemHandle CreateMsgTextElem(void);
void SetContent(TIMMsgElemHandle element, const char* utf8);
TIMMsgElemHandle CreateMsgImageElem(void);
void SetImageElemPath(TIMMsgElemHandle element, const char* path, uint32_t length);
TIMMsgElemHandle CreateFaceElemHandle(void);
void SetFaceElemIndex(TIMMsgElemHandle element, int index);
int AddElem(TIMMessageHandle message, TIMMsgElemHandle element);
void DestroyElem(TIMMsgElemHandle element);
int SendMsg(TIMConversationHandle conversation, TIMMessageHandle message, TIMCommCB* callback);

int GetMsgSender(TIMMessageHandle message, char* buffer, uint32_t* length);
uint32_t GetMsgTime(TIMMessageHandle message);
int GetElemCount(TIMMessageHandle message);
TIMMsgElemHandle GetElem(TIMMessageHandle message, int index);
int GetElemType(TIMMsgElemHandle element);
uint32_t GetContentLen(TIMMsgElemHandle element);
int GetContent(TIMMsgElemHandle element, char* buffer, uint32_t* length);
int GetFaceElemIndex(TIMMsgElemHandle element);

uint32_t GetImageNum(TIMMsgElemHandle element);
int GetImages(TIMMsgElemHandle element, TIMImageHandle* images, uint32_t* count);
int GetImageType(TIMImageHandle image);
uint32_t GetImageHeight(TIMImageHandle image);
uint32_t GetImageWidth(TIMImageHandle image);
uint32_t GetImageSize(TIMImageHandle image);
int GetImageURLLen(TIMImageHandle image);
int GetImageURL(TIMImageHandle image, char* buffer, uint32_t* length);

int GetLocalMsgs(TIMConversationHandle conversation, int count, TIMMessageHandle anchor, TIMGetMsgCB* callback);

// Not part of the SDK: how many handles the caller holds now (messages, elements, conversations,
// images), so that tests see what is left when a session ends.
int TIMOpenHandleCount(void);

#ifdef __cplusplus
}
#endif
