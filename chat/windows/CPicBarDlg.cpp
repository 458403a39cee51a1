/*
 * Fills a fixed-size strip with icon buttons from a local table, each given an object name by
 * which button() finds it later. SetOwnerEdit has to name the edit before a click, because the
 * click handler passes on the pointer set at that moment.
 */
#include "chat/windows/CPicBarDlg.h"

#include "chat/windows/ChatIcons.h"
#include "chat/windows/ChatTexts.h"

#include <QHBoxLayout>

namespace parlone {

CPicBarDlg::CPicBarDlg(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("PicBar"));
    // The two margins and four gaps of 2 take 12 of the 122, which leaves 110 for five buttons, 22
    // each.
    setFixedSize(122, 24);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(QStringLiteral("#PicBar { background: #F3F6FB; border: 1px solid #B8C8E0; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    const struct {
        const char* name;
        ChatIcon icon;
        ChatText tip;
    } buttons[] = {
        {"btnAddFace", ChatIcon::AddFace, ChatText::AddFace},
        {"btnSaveAs", ChatIcon::Save, ChatText::SaveAsTip},
        {"btnEditFace", ChatIcon::EditFace, ChatText::EditFace},
        {"btnSearchFace", ChatIcon::Search, ChatText::SearchFace},
        {"btnShareFace", ChatIcon::Share, ChatText::ShareFace},
    };
    for (const auto& item : buttons) {
        auto* button = new CButtonExUI(this);
        button->setObjectName(QString::fromLatin1(item.name));
        button->SetIconImage(ChatIconImage(item.icon));
        button->setToolTip(Text(item.tip));
        layout->addWidget(button);
    }
    connect(button(QStringLiteral("btnSaveAs")), &QToolButton::clicked, this, [this] {
        // Hidden first, so a receiver that blocks, as with a modal dialog, does not leave the bar
        // on screen.
        hide();
        if (ownerEdit_)
            emit saveRequested(ownerEdit_);
    });
}

CButtonExUI* CPicBarDlg::button(const QString& name) const
{
    return findChild<CButtonExUI*>(name);
}

}  // namespace parlone
