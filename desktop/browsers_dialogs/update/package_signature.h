#pragma once
// The update package's signature: Ed25519 over the whole downloaded file, sent beside it as
// "<package>.sig" (64 raw bytes). The public key is a setting of the deployment ([Update] PublicKey,
// 32 bytes in base64); without one no package is accepted.

#include <string>

namespace package_signature {

constexpr size_t kSignatureBytes = 64;
constexpr const char* kSuffix = ".sig";

// True only when signature is a valid signature of the package's bytes by the key.
bool Verify(const std::string& package, const std::string& signature, const std::string& publicKeyBase64);

}  // namespace package_signature
