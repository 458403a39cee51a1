/*
 * Checks and makes Ed25519 signatures through OpenSSL's EVP functions. Checking takes a raw public
 * key, signing a PEM private key, and both pass all the bytes in a single call, as this algorithm
 * is used without update steps. The OpenSSL objects are freed by their unique_ptr on every way
 * out.
 */
#include "installer/model/PayloadSignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

// Two digits make one byte: "0aff" gives 0x0a and 0xff. A lone last digit is dropped, which leaves
// a key too short for VerifyPayload's length test; a pair such as "zz" makes std::stoi throw.
std::string FromHex(const char* hex)
{
    std::string bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) bytes.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace

std::string PinnedPayloadKey() { return FromHex(ORVANTEL_PAYLOAD_PUBLIC_KEY); }

bool VerifyPayload(const std::string& bytes, const std::string& signature, const std::string& publicKey)
{
    if (signature.size() != kSignatureBytes || publicKey.size() != kKeyBytes) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                    publicKey.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // No digest is named, because Ed25519 does its own hashing and the setup fails with one.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 means a match: errors may be negative, which would count as true without the
    // comparison.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
}

std::string SignPayload(const std::string& bytes, const std::string& privateKeyPem)
{
    // The BIO reads the caller's text in place, so that text has to outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size())),
                                                  BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(pem.get(), nullptr, nullptr, nullptr),
                                                             EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return {};
    std::string signature(kSignatureBytes, '\0');
    // Goes in as the room in the buffer and comes back as the bytes written.
    size_t length = signature.size();
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
        return {};
    signature.resize(length);
    return signature;
}
