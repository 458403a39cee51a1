#pragma once
// AES (FIPS-197) on the processor's AES instructions where it has them, else over lookup tables, and
// the buffer cipher of the reliable UDP: each 16-byte block on its own (ECB), the tail padded with
// spaces.

#include <cstdint>

class CRijndael {
public:
    static constexpr int kBlockSize = 16;

    // The table code is kept for processors without the AES instructions; tests ask for it by name.
    enum class implementation { fastest, tables };

    explicit CRijndael(implementation which = implementation::fastest);
    virtual ~CRijndael() = default;

    // Keys of 16, 24 or 32 bytes; false for any other length, and the cipher stays unkeyed.
    bool MakeKey(const uint8_t* key, int key_length);
    // Both need a key; in and out may be the same block.
    void EncryptBlock(const uint8_t* in, uint8_t* out) const;
    void DecryptBlock(const uint8_t* in, uint8_t* out) const;
    // Whole blocks, each on its own; in and out may be the same buffer.
    void EncryptBlocks(const uint8_t* in, uint8_t* out, int blocks) const;
    void DecryptBlocks(const uint8_t* in, uint8_t* out, int blocks) const;

private:
    static constexpr int kMaxRoundKeyWords = 4 * (14 + 1);

    void encrypt_with_tables(const uint8_t* in, uint8_t* out) const;
    void decrypt_with_tables(const uint8_t* in, uint8_t* out) const;

    bool hardware_;
    int rounds_ = 0;
    uint32_t encrypt_keys_[kMaxRoundKeyWords] = {};
    uint32_t decrypt_keys_[kMaxRoundKeyWords] = {};
    // The same schedules as bytes, in the order the AES instructions take them.
    uint8_t encrypt_key_bytes_[4 * kMaxRoundKeyWords] = {};
    uint8_t decrypt_key_bytes_[4 * kMaxRoundKeyWords] = {};
};

// Enciphers length bytes, padding the last block with 0x20; returns the enciphered length (length
// rounded up to whole blocks). Output may be the input.
int encipher_buffer(const CRijndael& cipher, const void* input, int length, void* output);
// Deciphers the whole blocks of length bytes; bytes of a trailing partial block are not written.
void decipher_buffer(const CRijndael& cipher, const void* input, int length, void* output);
