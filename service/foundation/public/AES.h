#pragma once
// AES (FIPS-197) over lookup tables, and the buffer cipher of the reliable UDP: each 16-byte block
// on its own (ECB), the tail padded with spaces.

#include <cstdint>

class CRijndael {
public:
    static constexpr int kBlockSize = 16;

    virtual ~CRijndael() = default;

    // Keys of 16, 24 or 32 bytes; false for any other length, and the cipher stays unkeyed.
    bool MakeKey(const uint8_t* key, int key_length);
    // Both need a key; in and out may be the same block.
    void EncryptBlock(const uint8_t* in, uint8_t* out) const;
    void DecryptBlock(const uint8_t* in, uint8_t* out) const;

private:
    static constexpr int kMaxRoundKeyWords = 4 * (14 + 1);

    int rounds_ = 0;
    uint32_t encrypt_keys_[kMaxRoundKeyWords] = {};
    uint32_t decrypt_keys_[kMaxRoundKeyWords] = {};
};

// Enciphers length bytes, padding the last block with 0x20; returns the enciphered length (length
// rounded up to whole blocks). Output may be the input.
int encipher_buffer(const CRijndael& cipher, const void* input, int length, void* output);
// Deciphers the whole blocks of length bytes; bytes of a trailing partial block are not written.
void decipher_buffer(const CRijndael& cipher, const void* input, int length, void* output);
