// The secure store on Linux: the Secret Service (GNOME Keyring, KWallet) through libsecret. Each
// entry is one item in the default collection, found by the application and the entry's key.
#include "core/secure_store.h"

#include <libsecret/secret.h>

namespace tallivant {

namespace {

// The schema name is matched along with the key, because no flag turns that off: renaming it would
// leave entries already stored unfound.
const SecretSchema* schema() {
    static const SecretSchema s = {"app.quorbel.tallivant.Secure",
                                   SECRET_SCHEMA_NONE,
                                   {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// Frees the GError on every way out of a method, a throw included; message() copies the text, so
// the exception outlives it.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
    std::string message() const { return error && error->message ? error->message : "unknown error"; }
};

class SecretServiceStore : public SecureStore {
public:
    std::optional<std::string> readSecure(const std::string& key) override {
        ErrorHolder e;
        // The attribute list is variadic and must end with nullptr. A key with no item gives null
        // without an error, so absence and failure both read as nullopt.
        gchar* value = secret_password_lookup_sync(schema(), nullptr, &e.error, "key", key.c_str(), nullptr);
        if (e.error || !value) return std::nullopt;
        // Copied first, since the library's buffer is ours to release and is gone after the next
        // call.
        std::string out(value);
        secret_password_free(value);
        return out;
    }

    void writeSecure(const std::string& key, const std::string& value) override {
        ErrorHolder e;
        const std::string label = "Tallivant " + key;
        // Storing under a key that already has an item replaces it, so no delete is needed first.
        // The label is only what keyring programs display; lookups go by the key attribute.
        const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       value.c_str(), nullptr, &e.error, "key", key.c_str(), nullptr);
        if (!ok || e.error) throw SecureStoreError("The secure store cannot be written: " + e.message());
    }

    void deleteSecure(const std::string& key) override {
        ErrorHolder e;
        // The result is ignored because it is also false when nothing matched: deleting an absent
        // key succeeds, and only a set error throws.
        secret_password_clear_sync(schema(), nullptr, &e.error, "key", key.c_str(), nullptr);
        if (e.error) throw SecureStoreError("The secure store cannot be changed: " + e.message());
    }
};

} // namespace

std::unique_ptr<SecureStore> systemSecureStore() {
    return std::make_unique<SecretServiceStore>();
}

} // namespace tallivant
