#pragma once
// Every concrete message class of the service, for code that must treat all of them alike: the
// catalog test and the fuzz targets walk it, so a class added here is checked with the others.

#include "service/protocol/SIPCCMessage.h"

#include <memory>
#include <vector>

namespace quorvex {

// The value that fill_sample puts into fields declared secret; no dump may show it.
extern const char* const kSecretSample;

struct message_kind {
    const char* name;                         // the class's name
    std::unique_ptr<SIPCCMessage> (*make)();  // a default-constructed object of the class
    // Sets every field of an object made by make to a sample value: texts non-empty, numbers
    // non-zero, two entries in every list, so that every field and optional group is encoded.
    void (*fill_sample)(SIPCCMessage& message);
};

// One entry per concrete class in service/protocol/*_messages.h, in a fixed order.
const std::vector<message_kind>& message_catalog();

}  // namespace quorvex
