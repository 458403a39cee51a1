/*
 * Register asks the X server for a key and notes the grab in grabs_. Presses then arrive as native
 * events, where the filter compares them with that list and emits activated with the caller's id.
 * The same list tells UnregisterAll what to release.
 */
#include "desktop/shell/frame/GlobalHotKeys.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <memory>

namespace {

// Num Lock (Mod2) and Caps Lock must not stop a hot key: each grab is made with all four of them.
constexpr uint16_t kLockMasks[] = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};

// Null without an application object or when Qt does not run on X11; the callers test for it
// before any xcb call.
xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t root(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Only Shift, Ctrl and Alt are carried over; other modifiers are dropped. Ctrl+Alt gives 4 | 8 =
// 12.
uint16_t x_modifiers(Qt::KeyboardModifiers m)
{
    uint16_t x = 0;
    if (m & Qt::ShiftModifier) x |= XCB_MOD_MASK_SHIFT;
    if (m & Qt::ControlModifier) x |= XCB_MOD_MASK_CONTROL;
    if (m & Qt::AltModifier) x |= XCB_MOD_MASK_1;
    return x;
}

// Letters are the X key symbols of their lower-case ASCII codes.
xcb_keysym_t keysym(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<xcb_keysym_t>('a' + (key - Qt::Key_A));
    return 0;
}

}  // namespace

GlobalHotKeys::GlobalHotKeys(QObject* parent) : QObject(parent)
{
    if (Available()) qGuiApp->installNativeEventFilter(this);
}

GlobalHotKeys::~GlobalHotKeys()
{
    UnregisterAll();
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool GlobalHotKeys::Available()
{
    return connection() != nullptr;
}

bool GlobalHotKeys::Register(int id, Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    xcb_connection_t* c = connection();
    if (!c || keysym(key) == 0) return false;
    std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t*)> symbols(xcb_key_symbols_alloc(c),
                                                                           xcb_key_symbols_free);
    // The key codes come as an allocated list ended by XCB_NO_SYMBOL, so a first entry with that
    // value means no key bears the symbol. Only the first code is used.
    std::unique_ptr<xcb_keycode_t, void (*)(void*)> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym(key)), free);
    if (!codes || *codes == XCB_NO_SYMBOL) return false;
    const uint16_t mods = x_modifiers(modifiers);
    for (uint16_t lock : kLockMasks) {
        // The checked form waits for the server's answer, so a refused grab is known here and not
        // as a later stray error.
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_grab_key_checked(c, 1, root(c), mods | lock, *codes, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            free(error);
            return false;  // another program has this key
        }
    }
    // Stored without the lock bits, because the filter strips them from the event before
    // comparing.
    grabs_.push_back({id, *codes, mods});
    return true;
}

void GlobalHotKeys::UnregisterAll()
{
    xcb_connection_t* c = connection();
    if (c)
        for (const Grab& g : grabs_)
            for (uint16_t lock : kLockMasks) xcb_ungrab_key(c, g.keycode, root(c), g.modifiers | lock);
    // Ungrab requests are only buffered until the connection is flushed.
    if (c) xcb_flush(c);
    grabs_.clear();
}

bool GlobalHotKeys::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    // With Num Lock on, Ctrl+Alt arrives as 28; removing 16 leaves 12, which equals the stored
    // modifiers.
    const uint16_t state = press->state & ~(XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK);
    for (const Grab& g : grabs_) {
        if (g.keycode == press->detail && g.modifiers == state) {
            emit activated(g.id);
            // True keeps Qt from handling the press any further.
            return true;
        }
    }
    return false;
}
