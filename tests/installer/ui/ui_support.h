#pragma once
// The windows' tests: one application, screenshots under the build folder, and answers to message boxes
// given as they appear.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "support/command_output.h"

#include <deque>
#include <functional>
#include <string>

namespace installer_test {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "installer_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // never destroyed, as Qt's own objects go first
    return *app;
}

inline void SaveShot(const QImage& image, const std::string& name)
{
    QDir().mkpath(SCREENSHOT_DIR);
    image.save(QString(SCREENSHOT_DIR) + "/" + QString::fromStdString(name) + ".png");
}

inline QImage Shot(QWidget& widget, const std::string& name)
{
    const QImage image = widget.grab().toImage();
    SaveShot(image, name);
    return image;
}

// Runs the event loop until done() holds or the limit passes.
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Clicks the given buttons of message boxes as they show, in order; remembers their texts. With a text
// to match, the answer waits for a box whose text holds it.
struct BoxAnswer {
    QMessageBox::StandardButton button;
    QString matching;
};

inline bool BoxShown(const QString& matching)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->text().contains(matching)) return true;
    }
    return false;
}

class BoxAnswers : public QObject {
public:
    explicit BoxAnswers(std::deque<BoxAnswer> answers) : answers_(std::move(answers))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Answer(); });
        timer_.start();
    }
    std::vector<QString> texts;
    std::vector<QImage> shots;
    bool Done() const { return answers_.empty(); }

private:
    void Answer()
    {
        if (answers_.empty()) return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || !box->text().contains(answers_.front().matching)) continue;
            texts.push_back(box->text());
            shots.push_back(box->grab().toImage());
            QAbstractButton* button = box->button(answers_.front().button);
            answers_.pop_front();
            if (button) button->click();
            return;
        }
    }
    std::deque<BoxAnswer> answers_;
    QTimer timer_;
};

}  // namespace installer_test
