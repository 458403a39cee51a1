#include "desktop/controls/CMyBkDialog.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

QPointer<QWidget> g_anchor;

// Sees every mouse press of this process; hides the watched pop-up on a press outside it and its
// anchor. The press itself goes on to the widget under the pointer.
class PopupPressWatcher : public QObject {
public:
    QPointer<QWidget> popup;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || popup == nullptr) return false;
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton) return false;
        const QPoint at = press->globalPosition().toPoint();
        if (!inside(popup, at) && !inside(g_anchor, at)) popup->hide();
        return false;
    }

private:
    static bool inside(const QWidget* w, const QPoint& global)
    {
        return w != nullptr && w->isVisible() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(global);
    }
};

PopupPressWatcher* g_watcher = nullptr;  // installed while a pop-up is shown

void remove_watcher()
{
    if (g_watcher == nullptr) return;
    qApp->removeEventFilter(g_watcher);
    g_watcher->deleteLater();  // it may be the filter running now
    g_watcher = nullptr;
}

}  // namespace

CMyBkDialog::CMyBkDialog(QWidget* parent) : CBkDialog(parent) {}

CMyBkDialog::~CMyBkDialog()
{
    if (g_watcher != nullptr && g_watcher->popup == this) remove_watcher();
}

void CMyBkDialog::SetAnchor(QWidget* anchor) { g_anchor = anchor; }
QWidget* CMyBkDialog::Anchor() { return g_anchor; }
bool CMyBkDialog::WatcherInstalled() { return g_watcher != nullptr; }
QWidget* CMyBkDialog::WatchedPopup() { return g_watcher != nullptr ? g_watcher->popup.data() : nullptr; }

void CMyBkDialog::showEvent(QShowEvent* event)
{
    CBkDialog::showEvent(event);
    if (g_watcher != nullptr) return;  // the watcher keeps serving the pop-up it was made for
    g_watcher = new PopupPressWatcher;
    g_watcher->popup = this;
    qApp->installEventFilter(g_watcher);
}

void CMyBkDialog::hideEvent(QHideEvent* event)
{
    CBkDialog::hideEvent(event);
    if (g_watcher == nullptr) return;
    remove_watcher();
    g_anchor = nullptr;
}
