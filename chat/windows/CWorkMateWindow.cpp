/*
 * Both constructors pass a target kind and caption to the base, then call InitWindow, with true
 * for the visitor window.
 */
#include "chat/windows/CWorkMateWindow.h"

#include "chat/windows/ChatTexts.h"

namespace parlone {

CWorkMateWindow::CWorkMateWindow(QWidget* parent) : CBaseWindow(kTargetColleague, Text(ChatText::ColleagueCaption), parent)
{
    InitWindow(false);
}

CUserChatWindow::CUserChatWindow(QWidget* parent) : CBaseWindow(kTargetVisitor, Text(ChatText::VisitorCaption), parent)
{
    InitWindow(true);
}

}  // namespace parlone
