// The secure store on Windows: every entry of the application in one file in the user's
// application-support folder, each value protected for the current user with DPAPI
// (CryptProtectData). The file is replaced whole through a temporary file, so a crash leaves the
// previous one.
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

std::string encode64(const BYTE* data, DWORD size) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    DWORD i = 0;
    for (; i + 3 <= size; i += 3) {
        const DWORD n = (DWORD(data[i]) << 16) | (DWORD(data[i + 1]) << 8) | data[i + 2];
        for (int s = 18; s >= 0; s -= 6)
            out += kAlphabet[(n >> s) & 63];
    }
    if (size - i == 1) {
        const DWORD n = DWORD(data[i]) << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (size - i == 2) {
        const DWORD n = (DWORD(data[i]) << 16) | (DWORD(data[i + 1]) << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> decode64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=' && j >= 2) {
                v[j] = 0;
                ++pad;
            } else if ((v[j] = value(c)) < 0 || pad) {
                return std::nullopt;
            }
        }
        const DWORD n = (DWORD(v[0]) << 18) | (DWORD(v[1]) << 12) | (DWORD(v[2]) << 6) | DWORD(v[3]);
        out += static_cast<char>(n >> 16);
        if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(n & 0xFF);
    }
    return out;
}

class DpapiFileStore : public SecureStore {
public:
    std::optional<std::string> readSecure(const std::string& key) override {
        std::lock_guard lock(m_mutex);
        try {
            Json::Object entries = load();
            for (const auto& [k, v] : entries)
                if (k == key && v.isString()) return unprotect(std::get<std::string>(v.data));
        } catch (...) {
        }
        return std::nullopt;
    }

    void writeSecure(const std::string& key, const std::string& value) override {
        std::lock_guard lock(m_mutex);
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
        std::lock_guard lock(m_mutex);
        Json::Object entries = load();
        const auto before = entries.size();
        std::erase_if(entries, [&](const auto& e) { return e.first == key; });
        if (entries.size() != before) save(entries);
    }

private:
    std::mutex m_mutex;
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
        std::string text = encode64(out.pbData, out.cbData);
        ::SecureZeroMemory(out.pbData, out.cbData);
        ::LocalFree(out.pbData);
        return text;
    }

    static std::optional<std::string> unprotect(const std::string& text) {
        std::optional<std::string> bytes = decode64(text);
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
