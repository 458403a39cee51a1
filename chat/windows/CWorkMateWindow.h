#pragma once
// The two kinds of chat window: colleagues (no details button, no maximise) and visitors (with the
// visitor's details column).

#include "chat/windows/CBaseWindow.h"

namespace parlone {

class CWorkMateWindow : public CBaseWindow {
    Q_OBJECT
public:
    explicit CWorkMateWindow(QWidget* parent = nullptr);
};

class CUserChatWindow : public CBaseWindow {
    Q_OBJECT
public:
    explicit CUserChatWindow(QWidget* parent = nullptr);
};

}  // namespace parlone
