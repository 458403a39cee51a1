// The browser tabs: one page view per tab, the strip's notifications, and the tab commands.

#include "desktop/shell/frame/CMainFrame.h"

#include "desktop/controls/COVEditCtrl.h"
#include "desktop/foundation/Utilities.h"

#include <QStackedWidget>

namespace {

constexpr const char* kCut = "..";

PageView* view_of(intptr_t data)
{
    return reinterpret_cast<PageView*>(data);  // NOLINT: the strip keeps the view as its data value
}

}  // namespace

// A title goes in whole when it has fewer than kTitleWholeChars characters and its platform bytes
// fit the strip. Otherwise it is cut twice, by characters and then by bytes, with the two bytes of
// ".." taken off the room first, so that InsertItem does not refuse the result as too long.
std::string CMainFrame::TabCaption(const std::string& title)
{
    const QString t = QString::fromStdString(title);
    const std::string whole = t.toStdString();
    if (static_cast<size_t>(t.size()) < kTitleWholeChars &&
        PlatformByteCount(whole) <= CMuiExplorerTabCtrl::kMaxCaptionBytes)
        return whole;
    const size_t room = CMuiExplorerTabCtrl::kMaxCaptionBytes - std::string(kCut).size();
    return CutToPlatformBytes(t.left(static_cast<qsizetype>(kTitleCutChars)).toStdString(), room) + kCut;
}

PageView* CMainFrame::OpenUrlInNewView(const std::string& url, int page_kind)
{
    auto* view = new PageView(page_kind, pages_);
    // The view has to be in the stack before AddTab, which selects the new tab and so makes this
    // widget the current one. The address serves as caption until SetTabTitle is called.
    pages_->addWidget(view);
    wire_page(view);
    AddTab(view, url);
    view->LoadURL(url);
    return view;
}

int CMainFrame::AddTab(PageView* view, const std::string& title)
{
    const int index = tabs_->InsertItem(tabs_->GetItemCount(), TabCaption(title), reinterpret_cast<intptr_t>(view));
    if (index >= 0) tabs_->SetItemTooltip(index, title);
    // A refused insertion gives a negative index; SelectTab then finds no item and leaves the
    // current page as it was.
    SelectTab(index);
    return index;
}

void CMainFrame::SelectTab(int index)
{
    intptr_t data = 0;
    if (tabs_->GetItemData(index, data) != CMuiExplorerTabCtrl::kOk) return;
    // SetCurSel sends no notification, so calling this from the kSelChange case does not come
    // round again.
    tabs_->SetCurSel(index);
    PageView* view = view_of(data);
    pages_->setCurrentWidget(view);
    m_pCurrentView = view;
    show_address(*view, view->Url());
}

bool CMainFrame::SelectTabByView(PageView* view)
{
    for (int i = 0; i < tabs_->GetItemCount(); ++i) {
        intptr_t data = 0;
        tabs_->GetItemData(i, data);
        if (view_of(data) == view) {
            SelectTab(i);
            return true;
        }
    }
    return false;
}

// Takes the tab off the strip but leaves the view alive and in the stack; close_tab does the rest.
// DeleteItem picks the next selected tab without a notification, so SelectTab is called here to
// bring page, address and m_pCurrentView in line.
bool CMainFrame::RemoveTabView(PageView* view)
{
    if (view == nullptr) return false;
    for (int i = 0; i < tabs_->GetItemCount(); ++i) {
        intptr_t data = 0;
        tabs_->GetItemData(i, data);
        if (view_of(data) != view) continue;
        if (m_pPageView == view) m_pPageView = nullptr;
        tabs_->DeleteItem(i);
        if (tabs_->GetCurSel() >= 0) {
            SelectTab(tabs_->GetCurSel());
        } else {
            m_pPageView = nullptr;
            m_pCurrentView = nullptr;
        }
        return true;
    }
    return false;
}

void CMainFrame::SetTabTitle(PageView* view, const std::string& title)
{
    for (int i = 0; i < tabs_->GetItemCount(); ++i) {
        intptr_t data = 0;
        tabs_->GetItemData(i, data);
        if (view_of(data) != view) continue;
        tabs_->SetItemText(i, TabCaption(title));
        tabs_->SetItemTooltip(i, title);
        return;
    }
}

PageView* CMainFrame::GetCurrentView() const
{
    intptr_t data = 0;
    return tabs_->GetItemData(tabs_->GetCurSel(), data) == CMuiExplorerTabCtrl::kOk ? view_of(data) : nullptr;
}

std::vector<PageView*> CMainFrame::Views() const
{
    std::vector<PageView*> views;
    for (int i = 0; i < tabs_->GetItemCount(); ++i) {
        intptr_t data = 0;
        tabs_->GetItemData(i, data);
        views.push_back(view_of(data));
    }
    return views;
}

bool CMainFrame::IsFixedView(const PageView* view) const
{
    // A QPointer whose page is gone reads as null and is skipped, so a null view is never taken
    // for a fixed one.
    for (const QPointer<PageView>& fixed : {m_pStartView, m_pWebChatView, m_pSecondStartView, m_pCustomPopView,
                                            m_pSecondPopView})
        if (fixed && fixed == view) return true;
    return false;
}

// A closed tab's view goes with it; every pointer to it is a QPointer and forgets it.
void CMainFrame::close_tab(int index)
{
    intptr_t data = 0;
    if (tabs_->GetItemData(index, data) != CMuiExplorerTabCtrl::kOk) return;
    PageView* view = view_of(data);
    // The tab goes first, so that a remaining tab's view is already current when this one leaves
    // the stack and is deleted.
    RemoveTabView(view);
    pages_->removeWidget(view);
    delete view;
}

void CMainFrame::new_blank_tab()
{
    OpenUrlInNewView(std::string(), PageView::kOtherPage);
}

void CMainFrame::on_tab_notify(const MuiTabNotify& n, bool&)
{
    switch (n.code) {
    case CMuiExplorerTabCtrl::kDblClick:
        // A negative index is a double click off the tabs.
        if (n.index < 0) new_blank_tab();
        else if (n.index >= 0 && !IsFixedView(view_of(n.data))) close_tab(n.index);
        return;
    case CMuiExplorerTabCtrl::kClick:
        if (n.index == CMuiExplorerTabCtrl::kNewPageItem) new_blank_tab();
        return;
    case CMuiExplorerTabCtrl::kSelChange:
        if (n.index >= 0) SelectTab(n.index);
        return;
    case CMuiExplorerTabCtrl::kCloseItem:
        if (!IsFixedView(view_of(n.data))) close_tab(n.index);
        return;
    default: return;
    }
}

bool CMainFrame::WebChatPageIsCurrent() const
{
    // Without the first test, no web chat page and no tab would compare as two nulls and give
    // true.
    return m_pWebChatView && GetCurrentView() == m_pWebChatView;
}
