/*
 * Loads the chat window library and runs one-line text commands against it, each giving a one-line
 * text result. LoadParlone fills the table of exported functions, which RunHostCommand then needs.
 * The first commands call those exports, wait, or count the process's threads and descriptors. The
 * later ones work on the library's Qt widgets directly, finding them by object name in the shared
 * application, so they need the chat window to exist.
 */
#include "tools/parlone_host/host_commands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QWidget>

#include <dlfcn.h>

#include <cstdio>

namespace {

// Hidden windows are found too, since Qt lists every top-level widget whether shown or not. Null
// when none has the name.
QWidget* TopLevel(const char* name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name))
            return widget;
    }
    return nullptr;
}

// Null at any step gives null: no window, no stacked widget in it, or a current page that is not a
// text edit.
QTextEdit* CurrentPane(QWidget* window)
{
    auto* history = window ? window->findChild<QStackedWidget*>() : nullptr;
    return history ? qobject_cast<QTextEdit*>(history->currentWidget()) : nullptr;
}

int CountEntries(const char* folder)
{
    return static_cast<int>(QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

}  // namespace

bool LoadParlone(const QString& path, ParloneExports& exports)
{
    // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here and not
    // in the middle of a command. The handle is not kept or closed, so the library stays loaded
    // and the pointers in exports stay valid.
    void* library = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "parlone_host: %s\n", dlerror());
        return false;
    }
    bool ok = true;
    // A missing function leaves its pointer null and the loop of calls goes on, so one run prints
    // each missing name. The table is complete only when the result is true.
    auto bind = [&](auto& function, const char* name) {
        // decltype gives a reference to the member, so the reference is stripped to get the
        // pointer type for the cast.
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        if (!function) {
            std::fprintf(stderr, "parlone_host: the library has no %s\n", name);
            ok = false;
        }
    };
    bind(exports.InitializeWindow, "InitializeWindow");
    bind(exports.FreeInitializeWindow, "FreeInitializeWindow");
    bind(exports.ShowChatWindow, "ShowChatWindow");
    bind(exports.HideChatWindow, "HideChatWindow");
    bind(exports.LoginToChatWindow, "LoginToChatWindow");
    bind(exports.SetChatObject, "SetChatObject");
    bind(exports.EndChatObject, "EndChatObject");
    bind(exports.IsChatWindowShow, "IsChatWindowShow");
    return ok;
}

QString RunHostCommand(const ParloneExports& exports, const QString& line, const std::function<void(int)>& pump)
{
    const QString command = line.section(' ', 0, 0);
    // Keeps the text after the first space with its inner spaces, while numbers splits the same
    // text. "show 10 20 300 400" gives four numbers; "type a  b" keeps both spaces.
    const QString rest = line.section(' ', 1);
    // A named byte array, so that the pointers passed to the exports stay valid during the call.
    const QByteArray argument = rest.toUtf8();
    const QStringList numbers = rest.split(' ', Qt::SkipEmptyParts);
    // Looked up again for each command, because the window can appear or go between commands. The
    // qApp test covers a process without an application object yet.
    QWidget* chat = qApp ? TopLevel("workmate") : nullptr;
    if (command == "init")
        return QString::number(exports.InitializeWindow());
    if (command == "free")
        return QString::number(exports.FreeInitializeWindow());
    // With any other count of numbers this does not match, and the line falls through to "no
    // window" or "unknown command".
    if (command == "show" && numbers.size() == 4)
        return QString::number(exports.ShowChatWindow(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(),
                                                      numbers[3].toInt()));
    if (command == "hide")
        return QString::number(exports.HideChatWindow());
    if (command == "login")
        return QString::number(exports.LoginToChatWindow(argument.constData()));
    if (command == "object")
        return QString::number(exports.SetChatObject(argument.constData()));
    if (command == "end")
        return QString::number(exports.EndChatObject(argument.constData()));
    if (command == "isshow")
        return exports.IsChatWindowShow() ? "true" : "false";
    if (command == "wait") {
        pump(rest.toInt());
        return "0";
    }
    if (command == "threads")
        return QString::number(CountEntries("/proc/self/task"));
    if (command == "fds")
        return QString::number(CountEntries("/proc/self/fd"));
    // Everything below uses the chat window. Without one, even a misspelt command gets this
    // answer.
    if (!chat)
        return "no window";
    auto* input = chat->findChild<QTextEdit*>(QStringLiteral("richSend"));
    if (command == "type") {
        input->insertPlainText(rest);
        return "0";
    }
    if (command == "face" || command == "picture") {
        // As the face picker and the picture button insert them.
        bool inserted = false;
        // Called by name through Qt's meta-object system, so the window's class need not be known
        // here. If the call fails, inserted stays false and the result is "1".
        QMetaObject::invokeMethod(chat, command == "face" ? "InsertFace" : "InsertPicture", Q_RETURN_ARG(bool, inserted),
                                  Q_ARG(QString, rest));
        return inserted ? "0" : "1";
    }
    if (command == "send") {
        chat->findChild<QAbstractButton*>(QStringLiteral("btnSend"))->click();
        return "0";
    }
    if (command == "history") {
        chat->findChild<QAbstractButton*>(QStringLiteral("btnRecord"))->click();
        return "0";
    }
    if (command == "pane") {
        QTextEdit* pane = CurrentPane(chat);
        QString text = pane ? pane->toPlainText() : QString();
        // Keeps the result on one line: a line of text followed by a picture, "hi" and an image,
        // becomes "hi | [img]".
        return text.replace('\n', " | ").replace(QChar::ObjectReplacementCharacter, QStringLiteral("[img]"));
    }
    if (command == "title")
        return chat->findChild<QLabel*>(QStringLiteral("txtBuddyName"))->text() + (chat->isVisible() ? " (shown)" : " (hidden)");
    if (command == "rows") {
        QWidget* notify = TopLevel("messagenotify");
        QStringList rows;
        for (QWidget* row : notify->findChildren<QWidget*>()) {
            // The search goes through all levels, so the role property picks out the rows.
            // isHidden is true for a row hidden itself, not for one whose window is hidden, so
            // rows are still listed while the notify window is not shown.
            if (row->property("role").toString() != "row" || row->isHidden())
                continue;
            QStringList texts;
            for (QAbstractButton* button : row->findChildren<QAbstractButton*>()) {
                if (!button->text().isEmpty())
                    texts << button->text();
            }
            for (QLabel* label : row->findChildren<QLabel*>()) {
                // What the label shows: rich text as a reader sees it.
                const QString text = label->textFormat() == Qt::RichText
                                         ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                         : label->text();
                texts << QString(text).replace(QChar::ObjectReplacementCharacter, QStringLiteral("[img]"));
            }
            rows << texts.join(' ');
        }
        const QRect box = notify->geometry();
        // QRect::bottom() is top plus height minus one, so one is added to get the true lower
        // edge: top 100 and height 50 give 149, printed as 150.
        return rows.join(" | ") + QStringLiteral(" @%1,%2 %3").arg(box.left()).arg(box.bottom() + 1).arg(notify->isVisible() ? "shown" : "hidden");
    }
    // Here the two words are a folder and a file prefix: "grab out first" writes
    // out/first_chat.png. Neither can contain a space.
    if (command == "grab" && numbers.size() == 2) {
        QDir().mkpath(numbers[0]);
        chat->grab().save(numbers[0] + "/" + numbers[1] + "_chat.png");
        // The second picture is taken if the notify window exists; its absence does not change the
        // result.
        if (QWidget* notify = TopLevel("messagenotify"))
            notify->grab().save(numbers[0] + "/" + numbers[1] + "_notify.png");
        return "0";
    }
    return "unknown command";
}
