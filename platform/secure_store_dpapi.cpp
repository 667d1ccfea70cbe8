// The secure store on Windows: every entry of the application in one file in the user's
// application-support folder, each value protected for the current user with DPAPI
// (CryptProtectData). The file is replaced whole through a temporary file, so a crash leaves the
// previous one.
#include "core/base64.h"
#include "core/document_folder.h"
#include "core/json.h"
#include "core/secure_store.h"

#include <mutex>

// windows.h first: the crypto headers use its types.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <dpapi.h>
// clang-format on

namespace tallivant {

namespace {

// The entries file lives beside the data documents but is never one of them.
constexpr const char* kEntriesDocument = "secure-store";

class DpapiFileStore : public SecureStore {
public:
    std::optional<std::string> readSecure(const std::string& key) override {
        std::lock_guard lock(fileMutex());
        try {
            Json::Object entries = load();
            for (const auto& [k, v] : entries)
                if (k == key && v.isString()) return unprotect(std::get<std::string>(v.data));
        } catch (...) {
        }
        return std::nullopt;
    }

    void writeSecure(const std::string& key, const std::string& value) override {
        std::lock_guard lock(fileMutex());
        Json::Object entries = load();
        const std::string sealed = protect(value);
        bool replaced = false;
        for (auto& [k, v] : entries)
            if (k == key) {
                v = Json{sealed};
                replaced = true;
            }
        if (!replaced) entries.emplace_back(key, Json{sealed});
        save(entries);
    }

    void deleteSecure(const std::string& key) override {
        std::lock_guard lock(fileMutex());
        Json::Object entries = load();
        const auto before = entries.size();
        std::erase_if(entries, [&](const auto& e) { return e.first == key; });
        if (entries.size() != before) save(entries);
    }

private:
    // Every instance reads, changes and replaces the same file (the sync engine on its worker,
    // the language on the UI thread), so they share one lock: with one each, two writes at once
    // would each drop the other's entry.
    static std::mutex& fileMutex() {
        static std::mutex m;
        return m;
    }
    DocumentFolder m_folder{"tallivant"};

    Json::Object load() {
        std::optional<Json> json = m_folder.readJson(kEntriesDocument);
        if (!json || !json->isObject()) return {};
        return json->object();
    }

    void save(const Json::Object& entries) {
        try {
            m_folder.writeText(kEntriesDocument, encodeJson(Json{entries}));
        } catch (const std::exception& e) {
            throw SecureStoreError(std::string("The secure store cannot be written: ") + e.what());
        }
    }

    static std::string protect(const std::string& value) {
        DATA_BLOB in{static_cast<DWORD>(value.size()), reinterpret_cast<BYTE*>(const_cast<char*>(value.data()))};
        DATA_BLOB out{};
        if (!::CryptProtectData(&in, L"Tallivant", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            throw SecureStoreError("The secure store cannot protect a value (CryptProtectData failed).");
        std::string text = base64Encode(std::string_view(reinterpret_cast<const char*>(out.pbData), out.cbData));
        ::SecureZeroMemory(out.pbData, out.cbData);
        ::LocalFree(out.pbData);
        return text;
    }

    static std::optional<std::string> unprotect(const std::string& text) {
        std::optional<std::string> bytes = base64Decode(text);
        if (!bytes) return std::nullopt;
        DATA_BLOB in{static_cast<DWORD>(bytes->size()), reinterpret_cast<BYTE*>(bytes->data())};
        DATA_BLOB out{};
        if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        std::string value(reinterpret_cast<const char*>(out.pbData), out.cbData);
        ::SecureZeroMemory(out.pbData, out.cbData);
        ::LocalFree(out.pbData);
        return value;
    }
};

} // namespace

std::unique_ptr<SecureStore> systemSecureStore() {
    return std::make_unique<DpapiFileStore>();
}

} // namespace tallivant
