#pragma once
// What each tab shows until the page view exists: the address it was asked to load, and the status
// texts the pages would receive. It offers the calls the main window makes on a page view.

#include <QStringList>
#include <QWidget>

#include <string>

class QLabel;

class PlaceholderPageView : public QWidget {
    Q_OBJECT
public:
    // Page kinds: the main business page, the web-chat page, any other.
    static constexpr int kMainPage = 0, kWebChatPage = 1, kOtherPage = -1;

    PlaceholderPageView(int page_kind, QWidget* parent = nullptr);

    int PageKind() const { return page_kind_; }
    void LoadURL(const std::string& url);
    const std::string& Url() const { return url_; }
    const std::string& Title() const { return title_; }
    bool CanGoBack() const { return false; }
    bool CanGoForward() const { return false; }
    // A status text for the page's StatusNotify function.
    void StatusNotify(const std::string& text);
    const QStringList& Received() const { return received_; }

signals:
    void titleChanged(const std::string& title);

private:
    int page_kind_;
    std::string url_;
    std::string title_;
    QStringList received_;
    QLabel* address_;
};
