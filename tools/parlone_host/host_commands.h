#pragma once
// The host's commands: one per line, each answered with one line "<command> -> <result>".
//   init | free | show X Y C D | hide | login AGENT | object TEXT | end TEXT | isshow
//   wait MS                 let the library work that long
//   type TEXT | face ID | picture PATH | send     compose in the colleague window and send (Qt host only)
//   pane | rows | title     what the colleague window and the notification window show
//   history | grab DIR NAME | threads | fds

#include <QString>
#include <QStringList>

#include <functional>

struct ParloneExports {
    int (*InitializeWindow)() = nullptr;
    int (*FreeInitializeWindow)() = nullptr;
    int (*ShowChatWindow)(int, int, int, int) = nullptr;
    int (*HideChatWindow)() = nullptr;
    int (*LoginToChatWindow)(const char*) = nullptr;
    int (*SetChatObject)(const char*) = nullptr;
    int (*EndChatObject)(const char*) = nullptr;
    bool (*IsChatWindowShow)() = nullptr;
};

// Loads the library; false with a message on standard error when it or an export is missing.
bool LoadParlone(const QString& path, ParloneExports& exports);

// Runs one command line; `pump` lets the host's event loop run for the given milliseconds.
QString RunHostCommand(const ParloneExports& exports, const QString& line, const std::function<void(int)>& pump);
