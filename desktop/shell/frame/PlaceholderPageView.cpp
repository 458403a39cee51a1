/*
 * A page view that loads nothing: it shows the requested address as text and keeps the status
 * texts it is given, so that the main window's calls have something to act on.
 */
#include "desktop/shell/frame/PlaceholderPageView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kMaxReceived = 200;  // older texts are dropped
constexpr const char* kBlankPage = "about:blank";

}  // namespace

PlaceholderPageView::PlaceholderPageView(int page_kind, QWidget* parent) : QWidget(parent), page_kind_(page_kind)
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    address_ = new QLabel(this);
    address_->setObjectName("address");
    address_->setAlignment(Qt::AlignCenter);
    address_->setWordWrap(true);
    address_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long address never widens the window
    address_->setStyleSheet("color: #59636E;");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(address_);
}

void PlaceholderPageView::LoadURL(const std::string& url)
{
    // An empty address becomes about:blank, so after a load neither Url() nor Title() is empty.
    // The zero-width spaces go into the label only.
    url_ = url.empty() ? kBlankPage : url;
    // Long addresses break after each parameter.
    address_->setText(QString::fromStdString(url_).replace('&', QString("&") + QChar(0x200B)));
    title_ = url_;
    emit titleChanged(title_);
}

void PlaceholderPageView::StatusNotify(const std::string& text)
{
    // Appended at the end and trimmed from the front: the 201st text pushes out the first.
    received_ << QString::fromStdString(text);
    while (received_.size() > kMaxReceived) received_.removeFirst();
}
