#pragma once
// Where the desktop keeps the secrets a user asks it to remember: the user's keyring, never a file.

#include <memory>
#include <optional>
#include <string>

class PasswordVault {
public:
    virtual ~PasswordVault() = default;
    // False when no keyring answered: the secret is then not kept anywhere.
    virtual bool Store(const std::string& name, const std::string& secret) = 0;
    // Nothing when the keyring holds no such secret or does not answer.
    virtual std::optional<std::string> Lookup(const std::string& name) = 0;
    virtual bool Forget(const std::string& name) = 0;
};

// The user's keyring through the Secret Service (libsecret), entries labelled for Tambra_Client.
std::unique_ptr<PasswordVault> MakeKeyringVault();
