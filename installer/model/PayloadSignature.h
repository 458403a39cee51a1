#pragma once
// The payload is signed: "data.idt.sig" beside "data.idt" holds the 64-byte Ed25519 signature of the
// whole archive, checked against the key the build pins before a byte of the archive is parsed.

#include <string>

// The build's pinned public key (32 raw bytes).
std::string PinnedPayloadKey();
// True when signature is publicKey's Ed25519 signature of bytes.
bool VerifyPayload(const std::string& bytes, const std::string& signature, const std::string& publicKey);
// Signs bytes with a PEM private key file (the payload tool); empty on failure.
std::string SignPayload(const std::string& bytes, const std::string& privateKeyPem);
