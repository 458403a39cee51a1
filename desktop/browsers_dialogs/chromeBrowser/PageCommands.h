#pragma once
// What a page may ask of the desktop, by function name, whichever of the two page interfaces it used.
// Requests become the main window's numbered messages (the 2060-byte bridge record) or in-process
// records; the variable store, the login token and the agent state are answered here. Tests drive it
// without a browser.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

// A web-chat notice a page hands the main window (message 1711): who wrote, and the kind of message.
struct WebChatNotice {
    std::string text;
    int32_t type = 0;
};

// The main window's side, filled in by the window that shows the pages.
struct PageHost {
    std::function<intptr_t(const std::vector<char>& record)> bridge;  // the bridge record; the window's answer
    std::function<void(uint32_t kind, const std::vector<std::string>& texts)> copy_data;
    std::function<void(const std::string& text)> page_event;
    std::function<int()> agent_state;
    std::function<void(const std::string& caption, const std::string& text)> box;  // a refusal, told in a box
    std::function<void(const QUrl& url)> open_in_tab;
    std::function<QWidget*()> window;  // the pages' window, owner of their dialogs
    // Web chat: the web-chat page is in front, the chat button flashes the bitmap of a key, a notice
    // is handed over (later, not inside the page's call), the chat button is pressed.
    std::function<bool()> web_chat_in_front;
    std::function<void(int key)> flash;
    std::function<void(const WebChatNotice& notice)> web_chat_notice;
    std::function<void()> web_chat_button;
};

class PageCommands {
public:
    enum class Api { Bridge, External };
    static constexpr size_t kRecordSize = 2060, kTextArea = 1024;
    static constexpr int kTokenChars = 32;

    struct Function {
        const char* name;
        int params;
        bool answers;  // returns a value to the page at once
    };
    // The 23 bridge functions and the 35 window.external entries, as the pages call them.
    static const std::vector<Function>& Functions(Api api);
    // The function of that name: exact for the bridge, in any case for window.external; null if none.
    static const Function* Find(Api api, const QString& name);

    // Business pages: the configured web base and the [WebURL] addresses.
    static void SetWebBase(const std::string& base);
    static bool IsBusinessOrigin(const QUrl& url);

    static PageHost& Host();

    // One call of a page of origin `page`; args as the page passed them (strings, or anything else for
    // window.external, where only strings act). The result is what the function returns, an invalid
    // QVariant for undefined; `error` gets the text of a script Error the call throws.
    static QVariant Call(Api api, const QUrl& page, const QString& name, const QVariantList& args, QString* error);

    // The bridge record: each argument a text (at most 1023 bytes of the platform's code page) or a number.
    static std::vector<char> Record(uint32_t command, const std::string* text1, int32_t num1, const std::string* text2,
                                    int32_t num3);
    static std::string NewToken();
    // The screen-capture tool of the program folder (a page's request and the Alt+C hot key); a box
    // when it cannot start.
    static void StartCaptureTool();
    // The one-shot login token of the pages, for the main window's check of a token login.
    static const std::string& Token();
    static void ResetStores();  // tests

    static constexpr const char* kArgError = "error,orvantel_client_js_api need num of string arg =1 or =2";
};
