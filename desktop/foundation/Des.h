#pragma once
// Single DES (FIPS 46-3) in ECB mode. A legacy cipher kept only to read values that earlier versions
// wrote with it; nothing new is enciphered with it by the desktop.

#include <cstdint>
#include <string>

class CDES {
public:
    enum class Padding { Zeros, OneThenZeros, Pkcs7 };

    explicit CDES(const uint8_t key[8]);

    void EncryptBlock(const uint8_t in[8], uint8_t out[8]) const;
    void DecryptBlock(const uint8_t in[8], uint8_t out[8]) const;

    // Pads to whole blocks, then enciphers each block.
    std::string Encrypt(const std::string& plain, Padding padding) const;
    // Deciphers whole blocks; empty when the length is not a multiple of 8. Padding is left in place.
    std::string Decrypt(const std::string& cipher) const;

private:
    uint64_t Crypt(uint64_t block, bool decrypt) const;

    uint64_t subkeys_[16];
};

// Base64 text of DES-enciphered bytes (at most 256 once decoded), deciphered with the 8-byte key and read
// up to the first NUL; empty when the decoded length is not a multiple of 8.
std::string Base64DesDecrypt(const std::string& text, const std::string& key);
