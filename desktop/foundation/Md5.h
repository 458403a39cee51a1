#pragma once
// The MD5 digest of RFC 1321 as upper-case hexadecimal text. Business pages check a digest of the login
// information in their address, so the digest stays; what is hashed is login material and is never
// logged.

#include <cstddef>
#include <cstdint>
#include <string>

class MD5 {
public:
    MD5() = default;
    virtual ~MD5() = default;

    static constexpr size_t kOutputSize = 200;

    // Writes the 32 hexadecimal digits of the digest of text and a NUL into out (kOutputSize bytes,
    // zeroed first). 0 and an empty output for an empty text, which is never hashed.
    int32_t HashToHex(const std::string& text, char* out);

    struct Context {
        uint32_t state[4];
        uint64_t bits;
        uint8_t buffer[64];
    };
    static void Init(Context& context);
    static void Update(Context& context, const uint8_t* data, size_t length);
    static void Final(uint8_t digest[16], Context& context);  // wipes the context
    static void Transform(uint32_t state[4], const uint8_t block[64]);
};
