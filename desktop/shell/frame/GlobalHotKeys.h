#pragma once
// Hot keys that work whichever window has the focus: under X11 each key is grabbed on the root window
// (with and without Num Lock and Caps Lock) and its presses are read from Qt's own X connection. Where
// there is no X11 (Wayland, offscreen) nothing is grabbed and Available() says so; the caller then
// falls back to application shortcuts.

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <vector>

class GlobalHotKeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit GlobalHotKeys(QObject* parent = nullptr);
    ~GlobalHotKeys() override;

    static bool Available();
    // False when the key has no key code or another program holds the grab.
    bool Register(int id, Qt::KeyboardModifiers modifiers, Qt::Key key);
    void UnregisterAll();
    int Count() const { return static_cast<int>(grabs_.size()); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

signals:
    void activated(int id);

private:
    struct Grab {
        int id;
        uint8_t keycode;
        uint16_t modifiers;
    };
    std::vector<Grab> grabs_;
};
