#pragma once
// How a method's arguments go on the link: text as text, short as int16, long and BOOL as int32.

#include "desktop/shell/CCorvane.h"

#include "service/protocol/msg_numbers.h"

namespace corvane_invoke {

inline void put(quorvex::link_frame_writer& w, const std::string& v) { w.put_text(v); }
inline void put(quorvex::link_frame_writer& w, int16_t v) { w.put_int16(v); }
inline void put(quorvex::link_frame_writer& w, int32_t v) { w.put_int32(v); }

}  // namespace corvane_invoke

template <class... Args>
void CCorvane::invoke(int32_t dispid, const char* name, const Args&... args)
{
    quorvex::link_frame_writer call(quorvex::Class_FuncCall, dispid, name);
    (corvane_invoke::put(call, args), ...);
    if (!call.ok()) {
        log(std::string("corvane: ") + name + "'s arguments do not fit one datagram; not sent");
        return;
    }
    send(call);
}
