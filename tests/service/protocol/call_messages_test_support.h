#pragma once
// Golden-vector checks shared by the tests of the call messages.

#include "golden_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace call_messages_test {

using golden::bytes;

template <class T>
void put(std::ostringstream& out, const T& value)
{
    out << value;
}

// A block left unset shows as "-", one set to the empty text as nothing.
inline void put(std::ostringstream& out, const std::optional<std::string>& value) { out << value.value_or("-"); }

// Values joined into one comparable text.
template <class... T>
std::string cat(const T&... values)
{
    std::ostringstream out;
    ((put(out, values), out << '|'), ...);
    return out.str();
}

inline std::string encoded(const SIPCCMessage& m) { return golden::encode(m); }

inline bool decode_exact(SIPCCMessage& m, const std::string& wire) { return golden::decode(m, wire); }

// A fresh message: its class and type, its stated size, a round trip, and whether it is dumped.
struct size_case {
    std::shared_ptr<SIPCCMessage> message;
    const char* name;
    int32_t msg_class;
    int32_t msg_type;
    int32_t size;  // the stated fixed size; an empty media list adds its 4-byte count
    bool dumped;
};

inline void expect_size(const size_case& c)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message->msgClass, c.msg_class);
    EXPECT_EQ(c.message->msgType, c.msg_type);
    EXPECT_EQ(c.message->EncodedLength(), c.size);
    const std::string wire = encoded(*c.message);
    EXPECT_EQ(wire.size(), static_cast<size_t>(c.size));
    EXPECT_TRUE(decode_exact(*c.message, wire));
    EXPECT_EQ(encoded(*c.message), wire);
    EXPECT_EQ(c.message->Dump().rfind(std::string(c.name) + "\n", 0) == 0, c.dumped);
    if (!c.dumped) {
        EXPECT_EQ(c.message->Dump(), "");
    }
}

// One group of fields as text.
template <class M>
using group_view = std::function<std::string(const M&)>;

// groups: the message's hand-written bytes, cut into the mandatory part and each optional tail group;
// views: the fields of each group. The full message encodes to the bytes. Cut after each group, the
// bytes decode with the groups up to the cut holding the full message's values and the others their
// defaults; cut inside a group's last field, they are malformed.
template <class M>
void expect_golden(const M& full, const std::vector<std::string>& groups, const std::vector<group_view<M>>& views)
{
    ASSERT_EQ(groups.size(), views.size());
    std::string whole;
    for (const std::string& g : groups) whole += g;
    EXPECT_EQ(full.EncodedLength(), static_cast<int32_t>(whole.size()));
    EXPECT_EQ(encoded(full), whole);

    const M defaults;
    std::string cut;
    for (size_t k = 0; k < groups.size(); ++k) {
        cut += groups[k];
        M m;
        ASSERT_TRUE(decode_exact(m, cut)) << "cut after group " << k;
        for (size_t j = 0; j < views.size(); ++j)
            EXPECT_EQ(views[j](m), views[j](j <= k ? full : defaults)) << "cut after group " << k << ", group " << j;
        if (groups[k].size() > 1) {
            M broken;
            EXPECT_FALSE(decode_exact(broken, cut.substr(0, cut.size() - 1))) << "cut inside group " << k;
        }
    }
}

}  // namespace call_messages_test
