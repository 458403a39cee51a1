#pragma once
// The chat library's exports, as a host program declares them.

#ifdef __cplusplus
extern "C" {
#endif

int InitializeWindow(void);
int FreeInitializeWindow(void);
int ShowChatWindow(int x, int y, int third, int fourth);
int HideChatWindow(void);
int LoginToChatWindow(const char* agentNumber);
int SetChatObject(const char* text);
int EndChatObject(const char* text);
#ifdef __cplusplus
bool IsChatWindowShow(void);
#endif

#ifdef __cplusplus
}
#endif
