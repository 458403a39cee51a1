#pragma once
// Whether a login server's notice is shown: never once the main window began to close, and not when
// the agent asked to skip this notice number ([Message] Show 0 with MsgID the number).

#include <cstdint>

namespace call_dialogs {

inline bool ShowLoginNotice(bool closing, bool show_all, int32_t skipped_id, int32_t id)
{
    return !closing && (show_all || id != skipped_id);
}

}  // namespace call_dialogs
