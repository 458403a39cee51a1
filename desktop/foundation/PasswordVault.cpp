/*
 * Keeps named secrets in the user's keyring through libsecret's synchronous calls, so a caller
 * waits until the keyring has answered. Store, Lookup and Forget address an entry by the same two
 * attributes, the fixed application and the caller's name as "setting"; a change to either in one
 * method would make it miss what the others stored.
 */
#include "desktop/foundation/PasswordVault.h"

#include <libsecret/secret.h>

namespace {

const char* const kApplication = "Tambra_Client";

const SecretSchema* Schema()
{
    static const SecretSchema schema = [] {
        // Zeroing leaves the name after the two attributes null, which ends the list for
        // libsecret.
        SecretSchema s{};
        // With SECRET_SCHEMA_NONE the schema name takes part in the matching, so a new name would
        // hide the entries already stored.
        s.name = "org.orvantel.Tambra_Client.Setting";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "application";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        s.attributes[1].name = "setting";
        s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

// Takes over the error and frees it, so the caller must not use it afterwards.
bool Succeeded(gboolean done, GError* error)
{
    if (error) g_error_free(error);
    return done && !error;
}

class KeyringVault : public PasswordVault {
public:
    bool Store(const std::string& name, const std::string& secret) override
    {
        GError* error = nullptr;
        const std::string label = std::string(kApplication) + " " + name;
        // An entry with the same attributes is replaced, not doubled. The last nullptr ends the
        // attribute list.
        const gboolean done = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                         secret.c_str(), nullptr, &error, "application",
                                                         kApplication, "setting", name.c_str(), nullptr);
        return Succeeded(done, error);
    }

    std::optional<std::string> Lookup(const std::string& name) override
    {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "application", kApplication,
                                                    "setting", name.c_str(), nullptr);
        if (error) g_error_free(error);
        if (!secret) return std::nullopt;
        std::string value(secret);
        secret_password_free(secret);
        return value;
    }

    bool Forget(const std::string& name) override
    {
        GError* error = nullptr;
        secret_password_clear_sync(Schema(), nullptr, &error, "application", kApplication, "setting", name.c_str(),
                                   nullptr);
        const bool failed = error != nullptr;  // false without an error: there was nothing to forget
        if (error) g_error_free(error);
        return !failed;
    }
};

}  // namespace

std::unique_ptr<PasswordVault> MakeKeyringVault() { return std::make_unique<KeyringVault>(); }
