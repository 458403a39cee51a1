#pragma once
// The control's methods that the service takes: for each dispid the method's name, the fixed kinds
// of its arguments, and the kind of its answer. Kinds: 'i' int32, 'h' int16, 'b' one byte, 's' text
// (a JSON document travels as a text).

#include <cstdint>
#include <string>

namespace corvane {

struct call_signature {
    int32_t dispid;
    const char* name;    // as the control sends it
    const char* args;
    const char* answer;  // empty: the call gets no answer
};

// nullptr for a dispid without a known signature.
const call_signature* find_call(int32_t dispid);
// By the method's name ("ActionCallPstn") or its dispid's name ("dispidActionCallPstn").
const call_signature* find_call(const std::string& name);

}  // namespace corvane
