/*
 * Wraps OpenSSL for the sync code: random bytes, key derivation, hashes, AES-256-GCM, text
 * encodings and the wiping of secrets. Failed library calls end in fail(), which throws, while
 * input that does not decode or authenticate gives an empty optional, so callers can tell a broken
 * library from bad data. aesGcmSeal() and aesGcmOpen() mirror each other and share one layout,
 * ciphertext then tag. The functions keep no state between calls; keepSecretsOutOfCoreDumps()
 * instead changes settings of the whole process and belongs before the first secret is loaded.
 */
#include "crypto.h"

#include "core/base64.h"

#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <stdexcept>

#ifdef __linux__
#include <sys/prctl.h>
#include <sys/resource.h>
#elif defined(_WIN32)
#include <windows.h>
// From werapi.h, which does not compile on its own with MinGW; kernel32 exports it.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);
#endif

namespace tallivant::sync {

namespace {

// The full GCM tag length. Sealing and opening both use it to place the tag, so sealed data is
// exactly this much longer than its plain text.
constexpr std::size_t kGcmTagBytes = 16;

// Callers pass a fixed name of the failing step, never data, so no key or password ends up in the
// message.
[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("cryptography failed: ") + what);
}

// Frees the context on every way out, including when fail() throws halfway. Copying is deleted
// because two owners would free the same pointer twice.
struct CipherContext {
    CipherContext()
        : ctx(EVP_CIPHER_CTX_new()) {
        if (!ctx) fail("EVP_CIPHER_CTX_new");
    }
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
    EVP_CIPHER_CTX* ctx;
};

// OpenSSL gets only a pointer to the key and reads 32 bytes for this cipher, so a shorter vector
// would be read past its end.
void checkKey(const Bytes& key) {
    if (key.size() != 32) throw std::invalid_argument("AES-256 needs a key of 32 bytes");
}

// The buffer is sized from the algorithm: 20 bytes for SHA-1, 32 for SHA-256.
Bytes digest(const EVP_MD* md, std::string_view data) {
    Bytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1) fail("EVP_Digest");
    out.resize(length);
    return out;
}

} // namespace

Bytes randomBytes(std::size_t count) {
    Bytes out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) fail("RAND_bytes");
    return out;
}

// The same inputs always give the same bytes, so the salt and the iteration count must be known
// again to derive the same key later.
Bytes pbkdf2Sha256(std::string_view password, const Bytes& salt, int iterations, std::size_t length) {
    Bytes out(length);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(length),
                          out.data()) != 1)
        fail("PKCS5_PBKDF2_HMAC");
    return out;
}

Bytes hmacSha256(const Bytes& key, std::string_view message) {
    Bytes out(32);
    unsigned int length = 0;
    // A zero-length key must still be a valid pointer for HMAC.
    static const std::uint8_t kEmpty = 0;
    if (!HMAC(EVP_sha256(), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &length))
        fail("HMAC");
    out.resize(length);
    return out;
}

Bytes sha1(std::string_view data) {
    return digest(EVP_sha1(), data);
}

Bytes sha256(std::string_view data) {
    return digest(EVP_sha256(), data);
}

// The caller must supply a new nonce for each message under one key; GCM loses its protection when
// a nonce repeats.
Bytes aesGcmSeal(const Bytes& key, const Bytes& nonce, std::string_view plain) {
    checkKey(key);
    CipherContext c;
    // The cipher is chosen first without key or nonce, because the nonce length has to be set
    // before the nonce is read.
    if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1) fail("EncryptInit");
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1)
        fail("SET_IVLEN");
    if (EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce.data()) != 1) fail("EncryptInit key");
    Bytes out(plain.size() + kGcmTagBytes);
    int length = 0;
    // Empty text skips this step and the result is the 16-byte tag alone; 5 bytes of text give 21.
    if (!plain.empty() &&
        EVP_EncryptUpdate(c.ctx, out.data(), &length, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1)
        fail("EncryptUpdate");
    int tail = 0;
    // GCM adds no padding, so this writes no more bytes, but the tag can be read only after it.
    if (EVP_EncryptFinal_ex(c.ctx, out.data() + length, &tail) != 1) fail("EncryptFinal");
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kGcmTagBytes, out.data() + plain.size()) != 1) fail("GET_TAG");
    return out;
}

std::optional<Bytes> aesGcmOpen(const Bytes& key, const Bytes& nonce, const Bytes& cipherAndTag) {
    checkKey(key);
    // 15 bytes cannot hold a tag. 16 bytes pass with n = 0 and open as empty text if the tag
    // verifies.
    if (cipherAndTag.size() < kGcmTagBytes || nonce.empty()) return std::nullopt;
    const std::size_t n = cipherAndTag.size() - kGcmTagBytes;
    CipherContext c;
    if (EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1) fail("DecryptInit");
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1)
        fail("SET_IVLEN");
    if (EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce.data()) != 1) fail("DecryptInit key");
    Bytes out(n);
    int length = 0;
    if (n > 0 && EVP_DecryptUpdate(c.ctx, out.data(), &length, cipherAndTag.data(), static_cast<int>(n)) != 1)
        return std::nullopt;
    // A copy, because the control call takes a non-const pointer and the input is const.
    Bytes tag(cipherAndTag.begin() + static_cast<long>(n), cipherAndTag.end());
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, tag.data()) != 1) fail("SET_TAG");
    int tail = 0;
    // The tag is checked only here. Until then the decrypted bytes are unproven, so on a mismatch
    // they are wiped and not handed out.
    if (EVP_DecryptFinal_ex(c.ctx, out.data() + length, &tail) != 1) {
        wipe(out);
        return std::nullopt;
    }
    return out;
}

std::string toHex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // High half first: 0xAF gives 10 and 15, written "af".
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string base64Encode(const Bytes& bytes) {
    // Without the qualifier, the lookup would stop at this namespace's function of the same name.
    return tallivant::base64Encode(asText(bytes));
}

std::string base64UrlEncode(const Bytes& bytes) {
    return tallivant::base64UrlEncode(asText(bytes));
}

std::optional<Bytes> base64Decode(std::string_view text) {
    std::optional<std::string> bytes = tallivant::base64Decode(text);
    if (!bytes) return std::nullopt;
    Bytes out = asBytes(*bytes);
    wipe(*bytes); // keys pass through here
    return out;
}

// OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is not read
// again. It must come before clear(), which sets the size to 0 but leaves the bytes in place.
void wipe(Bytes& bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

void wipe(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

void keepSecretsOutOfCoreDumps() {
#ifdef __linux__
    // A core file, or another process of the same user attaching to this one, would see the keys.
    // Not undone: once keys have been in memory, freed pages may still hold them.
    const rlimit none{0, 0};
    // Setting the hard limit to 0 as well keeps an unprivileged process from raising it again.
    // Linux does not apply a zero limit to dumps piped to a handler program; the dumpable flag
    // below covers those.
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#elif defined(_WIN32)
    // Windows has no core files, but its error reporting may take a crashed process's memory into
    // a report (and a dump under LocalDumps). Without the heap, where the keys live, it stays out;
    // the stacks still go, for the report to be of use.
    constexpr DWORD kNoHeap = 1; // WER_FAULT_REPORTING_FLAG_NOHEAP, which not every SDK names
    WerSetFlags(kNoHeap);
#endif
}

} // namespace tallivant::sync
