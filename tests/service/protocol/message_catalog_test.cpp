/*
 * Puts each message kind in message_catalog() through encoding, decoding and dumping, both as
 * constructed and with sample values. made() builds a message, serialized() turns it into bytes
 * through the exchanger, and deserialize_exact() feeds a chosen number of those bytes back. The
 * kinds come from the catalog itself, so one added there is covered here without a new test.
 */
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/message_catalog.h"

#include "message_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

using quorvex::message_catalog;
using quorvex::message_kind;

enum class content { defaults, samples };

std::unique_ptr<SIPCCMessage> made(const message_kind& kind, content c)
{
    std::unique_ptr<SIPCCMessage> m = kind.make();
    if (c == content::samples) kind.fill_sample(*m);
    return m;
}

// When the exchanger hands back no buffer the result is an empty string, which then fails the
// comparison with EncodedLength() instead of dereferencing null.
std::string serialized(const SIPCCMessage& m)
{
    std::unique_ptr<char[]> out;
    int32_t length = 0;
    CIPCCMsgExchanger().Serialize(m, out, length);
    return out ? std::string(out.get(), static_cast<size_t>(length)) : std::string();
}

// Decodes from a heap copy of exactly length bytes, so that the sanitizers see any read past them.
bool deserialize_exact(SIPCCMessage& m, const std::string& bytes, size_t length)
{
    std::unique_ptr<char[]> copy(new char[length]);
    std::memcpy(copy.get(), bytes.data(), length);
    return CIPCCMsgExchanger().Deserialize(copy.get(), static_cast<int32_t>(length), m);
}

std::string trace(const message_kind& kind, content c)
{
    return std::string(kind.name) + (c == content::samples ? " with samples" : " as constructed");
}

}  // namespace

TEST(MessageCatalog, NamesEveryClassOnce)
{
    // insert() reports false in second when the name is already in the set, which is how a
    // duplicate shows.
    std::set<std::string> names;
    for (const message_kind& kind : message_catalog()) EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
}

TEST(MessageCatalog, EveryMessageEncodesToItsLengthAndDecodesBack)
{
    for (const message_kind& kind : message_catalog()) {
        for (content c : {content::defaults, content::samples}) {
            SCOPED_TRACE(trace(kind, c));
            const std::unique_ptr<SIPCCMessage> m = made(kind, c);
            const std::string bytes = serialized(*m);
            ASSERT_EQ(bytes.size(), static_cast<size_t>(m->EncodedLength()));

            // Decoding into a fresh message matters: a field the decoder skips keeps its
            // constructed value, and the comparison with the sample bytes exposes it.
            const std::unique_ptr<SIPCCMessage> back = kind.make();
            ASSERT_TRUE(deserialize_exact(*back, bytes, bytes.size()));
            EXPECT_EQ(encoded(*back), bytes);
            EXPECT_EQ(back->Dump(), m->Dump());
        }
    }
}

TEST(MessageCatalog, NoDecodeReadsPastACutMessage)
{
    for (const message_kind& kind : message_catalog()) {
        for (content c : {content::defaults, content::samples}) {
            SCOPED_TRACE(trace(kind, c));
            const std::string bytes = serialized(*made(kind, c));
            for (size_t length = 0; length < bytes.size(); ++length) {
                const std::unique_ptr<SIPCCMessage> cut = kind.make();
                const bool decoded = deserialize_exact(*cut, bytes, length);
                // The class and type fill the first 8 bytes, so nothing shorter may decode. From 8
                // bytes on either outcome is accepted here, because a message may end in optional
                // fields.
                if (length < 8) {
                    EXPECT_FALSE(decoded) << length;
                }
                // Samples differ from the defaults that a cut optional tail leaves, so a cut message that
                // encodes to the whole shows bytes written but never read, or a length that counts bytes
                // never written (under ASan their fill is the same in both buffers).
                if (decoded && c == content::samples) {
                    EXPECT_NE(encoded(*cut), bytes) << length;
                }
            }
        }
    }
}

TEST(MessageCatalog, NoDumpShowsASecret)
{
    // Guards against an empty success: if no sample put the secret into its bytes, the dump check
    // below would pass without having tested anything.
    bool secret_seen = false;
    for (const message_kind& kind : message_catalog()) {
        const std::unique_ptr<SIPCCMessage> m = made(kind, content::samples);
        secret_seen = secret_seen || serialized(*m).find(quorvex::kSecretSample) != std::string::npos;
        EXPECT_EQ(m->Dump().find(quorvex::kSecretSample), std::string::npos) << kind.name;
    }
    EXPECT_TRUE(secret_seen) << "no message carries a secret field";
}
