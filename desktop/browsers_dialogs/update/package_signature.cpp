/*
 * Checks a detached Ed25519 signature over a package held in memory. Verify decodes the base64
 * key, builds an OpenSSL key from it and runs a one-shot verification; a malformed key, a
 * signature of the wrong length or a failed OpenSSL call all give false.
 */
#include "desktop/browsers_dialogs/update/package_signature.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace package_signature {

namespace {

constexpr size_t kKeyBytes = 32;

// The key's raw bytes; empty when the text is not the base64 of exactly 32 bytes.
std::vector<unsigned char> decoded_key(const std::string& base64)
{
    // 32 bytes are 44 base64 characters, the last one padding.
    if (base64.size() != 44 || base64[43] != '=' || base64[42] == '=') return {};
    // EVP_DecodeBlock counts padding as a zero byte, so 44 characters give 44 / 4 * 3 = 33 bytes;
    // the resize drops the extra one.
    std::vector<unsigned char> raw(33);
    if (EVP_DecodeBlock(raw.data(), reinterpret_cast<const unsigned char*>(base64.data()), 44) != 33) return {};
    raw.resize(kKeyBytes);
    return raw;
}

}  // namespace

bool Verify(const std::string& package, const std::string& signature, const std::string& publicKeyBase64)
{
    if (signature.size() != kSignatureBytes) return false;
    const std::vector<unsigned char> key = decoded_key(publicKeyBase64);
    if (key.empty()) return false;

    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing.
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // Errors can come back negative, so only exactly 1 counts as a match.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(package.data()), package.size()) == 1;
}

}  // namespace package_signature
