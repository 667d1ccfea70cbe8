/*
 * Rebuilds a whole PDF as a password-protected one. encryptPdf draws a random file key, seals it
 * under hashes of the password and of a random owner password, then has an Encrypter copy each
 * object with its strings and streams encrypted under that key. The copies change length, so a new
 * cross-reference table and trailer are built from the offsets noted during the copying.
 * Encrypter::offsets() has to run before trailerDictionary(), because it records where the trailer
 * starts.
 */
#include "pdf_encrypt.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <string>

namespace tallivant {

namespace {

using Bytes = std::string;

// `what` completes the sentence, so fail("no trailer") reads "The PDF could not be protected: no
// trailer."
[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("The PDF could not be protected: ") + what + ".");
}

// Throws when the generator reports anything but success, so a key, salt or IV can't silently stay
// all zeros.
Bytes randomBytes(std::size_t n) {
    Bytes out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) fail("no random numbers");
    return out;
}

// Owns one cipher context, so that it is also freed when fail() throws in the middle of aes(). It
// must not be copied, as both copies would free the same context. `ctx` can be null after a failed
// allocation; aes() checks for that.
struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// AES in `cipher`'s mode over `data`; with `pad` PKCS#7 padding is added, without it the data must
// be whole blocks.
Bytes aes(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& iv, const Bytes& data, bool pad) {
    CipherCtx c;
    // An empty `iv` is passed as null, for ECB mode, which takes none.
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                     iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data())) != 1)
        fail("AES");
    // OpenSSL pads by default, so this must come before the final call. With padding off, data
    // that is not whole blocks makes EVP_EncryptFinal_ex fail.
    EVP_CIPHER_CTX_set_padding(c.ctx, pad ? 1 : 0);
    // Padding can add up to one block: 20 bytes become 32, and 32 become 48.
    Bytes out(data.size() + 16, '\0');
    int n = 0, tail = 0;
    if (EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) != 1 ||
        EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail) != 1)
        fail("AES");
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

// Returns the raw digest bytes: 32, 48 or 64 of them for SHA-256, SHA-384 and SHA-512.
Bytes digest(const EVP_MD* md, const Bytes& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(data.data(), data.size(), out, &n, md, nullptr) != 1) fail("SHA-2");
    return Bytes(reinterpret_cast<char*>(out), n);
}

// The revision 6 password hash: SHA-256 of password, salt and user key, then at least 64 rounds
// of AES-128 and a SHA-2 of a size the round's result picks.
Bytes hardenedHash(const Bytes& password, const Bytes& salt, const Bytes& userKey) {
    // `userKey` is empty for the user entry and the finished 48-byte U value for the owner entry.
    Bytes k = digest(EVP_sha256(), password + salt + userKey);
    for (int round = 0;; ++round) {
        Bytes k1;
        const Bytes unit = password + k + userKey;
        // Sixty-four copies of any unit make a multiple of 16 bytes, which is why the AES call
        // below can go without padding. A 5-byte password with a 32-byte `k` gives 37 * 64 = 2368
        // bytes, or 148 blocks.
        k1.reserve(unit.size() * 64);
        for (int i = 0; i < 64; ++i)
            k1 += unit;
        // Key and IV are the two halves of the first 32 bytes of `k`; the shortest digest used
        // here has exactly that many.
        const Bytes e = aes(EVP_aes_128_cbc(), k.substr(0, 16), k.substr(16, 16), k1, false);
        // The format wants the first 16 bytes as one big number modulo 3. As 256 leaves 1 when
        // divided by 3, the sum of the bytes has the same remainder: 01 02 is 258, its sum is 3,
        // and both leave 0.
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += static_cast<unsigned char>(e[static_cast<std::size_t>(i)]);
        const EVP_MD* next = sum % 3 == 0 ? EVP_sha256() : sum % 3 == 1 ? EVP_sha384() : EVP_sha512();
        k = digest(next, e);
        // `round` counts from 0, so 64 rounds are done when it is 63, and the last byte must then
        // be 32 or less. The limit grows by one each round and reaches 255 at the 287th, so the
        // loop ends.
        if (round >= 63 && static_cast<unsigned char>(e.back()) <= round + 1 - 32) break;
    }
    // The last digest may be 48 or 64 bytes long; the format keeps the first 32.
    return k.substr(0, 32);
}

Bytes hex(const Bytes& data) {
    static const char digits[] = "0123456789ABCDEF";
    Bytes out;
    out.reserve(data.size() * 2);
    // The unsigned type matters: a negative char would give a negative index after the shift.
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Gives -1 for anything but a hex digit, which hexString() uses to skip white space.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The six white-space characters of PDF, the null byte among them.
bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(char c) {
    return isSpace(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// Where the key /Length starts in `text` from `from` (not /Length1, /Length2 of a font file).
std::size_t lengthKey(const Bytes& text, std::size_t from) {
    // In "/Length1 812 /Length 90" the hit at 0 is followed by '1', so the search goes on and
    // returns 13.
    for (std::size_t at = text.find("/Length", from); at != Bytes::npos; at = text.find("/Length", at + 7))
        if (at + 7 >= text.size() || isDelimiter(text[at + 7])) return at;
    return Bytes::npos;
}

// Reads the objects of a PDF written with a classic cross-reference table and writes them again
// with every string and stream encrypted under the file key.
class Encrypter {
public:
    // The file is kept by reference and must outlive the Encrypter. The key has to be 32 bytes,
    // for AES-256.
    Encrypter(const Bytes& pdf, Bytes fileKey)
        : m_pdf(pdf)
        , m_key(std::move(fileKey)) {}

    // Maps the number of each object in use to its byte offset, from the table that the last
    // startxref names. Also sets m_trailer, which trailerDictionary() needs.
    std::map<int, std::size_t> offsets() {
        const std::size_t startxref = m_pdf.rfind("startxref");
        if (startxref == Bytes::npos) fail("no cross-reference table");
        // std::stoul skips the line end before the number and stops at the one after it, so a
        // slice of 24 characters will do.
        const std::size_t xref = std::stoul(m_pdf.substr(startxref + 9, 24));
        if (m_pdf.compare(xref, 4, "xref") != 0) fail("no cross-reference table");
        std::size_t at = xref + 4;
        std::map<int, std::size_t> out;
        // Subsections: "first count" then count entries of 20 bytes.
        while (true) {
            while (at < m_pdf.size() && isSpace(m_pdf[at]))
                ++at;
            if (m_pdf.compare(at, 7, "trailer") == 0) break;
            // std::stoi counts the leading space in `used`: for "0 12" the first call moves on by
            // 1 and the second by 3.
            std::size_t used = 0;
            const int first = std::stoi(m_pdf.substr(at, 16), &used);
            at += used;
            const int count = std::stoi(m_pdf.substr(at, 16), &used);
            at += used;
            while (at < m_pdf.size() && isSpace(m_pdf[at]))
                ++at;
            // An entry is a ten-digit offset, a space, a five-digit generation, a space, the type
            // letter at index 17 and a two-byte line end. Free entries are left out of the map.
            for (int i = 0; i < count; ++i, at += 20) {
                if (at + 20 > m_pdf.size()) fail("a cut cross-reference table");
                if (m_pdf[at + 17] == 'n') out[first + i] = std::stoul(m_pdf.substr(at, 10));
            }
        }
        m_trailer = at;
        return out;
    }

    // Returns the entries without the outer << and >>, so that encryptPdf can put its own beside
    // them. Taking the last >> before startxref keeps nested dictionaries whole.
    Bytes trailerDictionary() const {
        const std::size_t open = m_pdf.find("<<", m_trailer);
        const std::size_t close = m_pdf.rfind(">>", m_pdf.rfind("startxref"));
        if (open == Bytes::npos || close == Bytes::npos || close < open) fail("no trailer");
        return m_pdf.substr(open + 2, close - open - 2);
    }

    // One object, "N G obj … endobj", with its strings and stream encrypted.
    Bytes object(std::size_t at, const std::map<int, std::size_t>& offsets) {
        Bytes out;
        std::size_t i = at;
        // The object's header is copied as it is.
        const std::size_t obj = m_pdf.find("obj", i);
        if (obj == Bytes::npos) fail("a broken object");
        out += m_pdf.substr(i, obj + 3 - i);
        i = obj + 3;
        // Searches for /Length start here, behind the object's header.
        std::size_t dictionaryStart = out.size();
        while (i < m_pdf.size()) {
            const char c = m_pdf[i];
            if (c == '(') {
                // Strings are written back in hex, whichever way they came, so the encrypted bytes
                // need no escaping. literalString() moves `i` past the string.
                out += '<' + hex(encrypt(literalString(i))) + '>';
            } else if (c == '<' && i + 1 < m_pdf.size() && m_pdf[i + 1] == '<') {
                // Both characters are taken together; otherwise the second one would be read as
                // the start of a hex string.
                out += "<<";
                i += 2;
            } else if (c == '<') {
                out += '<' + hex(encrypt(hexString(i))) + '>';
            } else if (c == '%') {
                // Comments are dropped, so that a parenthesis or keyword inside one is not read as
                // syntax. The line end stays and is copied on the next pass.
                while (i < m_pdf.size() && m_pdf[i] != '\n' && m_pdf[i] != '\r')
                    ++i;
            } else if (keywordAt(i, "endobj")) {
                out += "endobj\n";
                return out;
            } else if (keywordAt(i, "stream")) {
                // The data starts after the keyword and its line end, which may be LF or CR LF.
                std::size_t data = i + 6;
                if (m_pdf[data] == '\r') ++data;
                if (m_pdf[data] == '\n') ++data;
                // The length is looked up in the copied dictionary. Its strings are already hex
                // and its comments gone, so neither can hold a false /Length.
                const std::size_t length = streamLength(out.substr(dictionaryStart), offsets);
                if (data + length > m_pdf.size()) fail("a cut stream");
                // A stream is encrypted in one piece and grows by the IV and the padding: 100
                // bytes become 16 + 112 = 128. The dictionary must state the new size, so it is
                // corrected before the stream is appended.
                const Bytes sealed = encrypt(m_pdf.substr(data, length));
                out = withLength(out, dictionaryStart, sealed.size());
                out += "stream\n" + sealed + "\nendstream\n";
                // The search starts behind the data, since the data may itself contain the word
                // "endstream".
                i = m_pdf.find("endstream", data + length);
                if (i == Bytes::npos) fail("a stream without its end");
                i += 9;
            } else {
                out += c;
                ++i;
            }
        }
        fail("an object without its end");
    }

private:
    // A reference, not a copy: encryptPdf keeps the bytes alive while the Encrypter works.
    const Bytes& m_pdf;
    Bytes m_key;
    // Set by offsets() to the position of the "trailer" keyword.
    std::size_t m_trailer = 0;

    // Each string and stream gets its own random IV, written in front of the encrypted bytes,
    // where a reader expects it. Padding is always added, so even an empty string becomes 32
    // bytes.
    Bytes encrypt(const Bytes& plain) const {
        const Bytes iv = randomBytes(16);
        return iv + aes(EVP_aes_256_cbc(), m_key, iv, plain, true);
    }

    // True only for a whole word: the "stream" inside "endstream" is refused, because a letter
    // stands before it.
    bool keywordAt(std::size_t i, const char* word) const {
        const std::size_t n = std::char_traits<char>::length(word);
        if (m_pdf.compare(i, n, word) != 0) return false;
        if (i > 0 && !isDelimiter(m_pdf[i - 1])) return false;
        return i + n >= m_pdf.size() || isDelimiter(m_pdf[i + n]);
    }

    // A literal string's bytes, with `i` moved past its closing parenthesis.
    Bytes literalString(std::size_t& i) const {
        Bytes out;
        // Counts the unescaped parentheses open inside the string. They belong to its text:
        // "(a(b)c)" gives "a(b)c".
        int depth = 0;
        for (++i; i < m_pdf.size(); ++i) {
            const char c = m_pdf[i];
            if (c == '\\') {
                if (++i >= m_pdf.size()) break;
                const char e = m_pdf[i];
                switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case '\r':
                    // A backslash before a line end joins the two lines and adds nothing; CR LF
                    // counts as one line end.
                    if (i + 1 < m_pdf.size() && m_pdf[i + 1] == '\n') ++i;
                    break;
                case '\n':
                    break;
                default:
                    if (e >= '0' && e <= '7') {
                        int value = 0;
                        int digits = 0;
                        // At most three octal digits belong to the escape: "\0053" is the byte 5
                        // followed by the character '3'.
                        while (digits < 3 && i < m_pdf.size() && m_pdf[i] >= '0' && m_pdf[i] <= '7') {
                            value = value * 8 + (m_pdf[i] - '0');
                            ++i;
                            ++digits;
                        }
                        // The digit loop stops one past the last digit, and the outer loop will
                        // step forward again.
                        --i;
                        out += static_cast<char>(value & 0xFF);
                    } else {
                        // For other characters only the backslash goes, so an escaped parenthesis
                        // becomes a plain one without touching `depth`.
                        out += e;
                    }
                }
            } else if (c == '(') {
                ++depth;
                out += c;
            } else if (c == ')') {
                if (depth == 0) {
                    ++i;
                    return out;
                }
                --depth;
                out += c;
            } else {
                out += c;
            }
        }
        fail("a string without its end");
    }

    // Decodes the digits up to '>' and moves `i` past it. Without a '>', `i` ends beyond the file
    // and object() then fails.
    Bytes hexString(std::size_t& i) const {
        Bytes out;
        int high = -1;
        for (++i; i < m_pdf.size() && m_pdf[i] != '>'; ++i) {
            const int v = hexValue(m_pdf[i]);
            if (v < 0) continue;
            if (high < 0) {
                high = v;
            } else {
                out += static_cast<char>(high * 16 + v);
                high = -1;
            }
        }
        // A missing last digit counts as 0: "<901FA>" gives the bytes 90 1F A0.
        if (high >= 0) out += static_cast<char>(high * 16);
        ++i;
        return out;
    }

    // The /Length of the stream whose dictionary is `dictionary`: a number, or a reference to an
    // object holding one.
    std::size_t streamLength(const Bytes& dictionary, const std::map<int, std::size_t>& offsets) const {
        const std::size_t key = lengthKey(dictionary, 0);
        if (key == Bytes::npos) fail("a stream without a length");
        std::size_t used = 0;
        const Bytes rest = dictionary.substr(key + 7);
        const long value = std::stol(rest, &used);
        const Bytes after = rest.substr(used);
        std::size_t j = 0;
        while (j < after.size() && isSpace(after[j]))
            ++j;
        // "/Length 12 0 R" is a reference: another digit follows the number, with an R close
        // behind. In "/Length 90 /Filter" a slash follows, so 90 is the length itself.
        const bool reference = j < after.size() && std::isdigit(static_cast<unsigned char>(after[j])) &&
                               after.find('R', j) != Bytes::npos && after.find('R', j) <= j + 8;
        if (!reference) return static_cast<std::size_t>(value);
        const auto found = offsets.find(static_cast<int>(value));
        if (found == offsets.end()) fail("a stream length that is missing");
        // The number follows the "obj" of the object referred to, and std::stoul skips the white
        // space between them.
        const std::size_t obj = m_pdf.find("obj", found->second);
        return std::stoul(m_pdf.substr(obj + 3, 24));
    }

    // The object so far with its stream's /Length set to `length`, written directly.
    static Bytes withLength(const Bytes& out, std::size_t dictionaryStart, std::size_t length) {
        // The key is there: object() has just called streamLength() on the same text, which fails
        // without one.
        const std::size_t key = lengthKey(out, dictionaryStart);
        std::size_t end = key + 7;
        while (end < out.size() && isSpace(out[end]))
            ++end;
        while (end < out.size() && std::isdigit(static_cast<unsigned char>(out[end])))
            ++end;
        // "N G R" for a reference: take the generation and the R along.
        std::size_t probe = end;
        while (probe < out.size() && isSpace(out[probe]))
            ++probe;
        std::size_t generation = probe;
        while (generation < out.size() && std::isdigit(static_cast<unsigned char>(out[generation])))
            ++generation;
        std::size_t r = generation;
        while (r < out.size() && isSpace(out[r]))
            ++r;
        // For "/Length 12 0 R" the cut runs through the R. For "/Length 90 /Filter" there is no
        // generation number, so it ends after 90.
        if (generation > probe && r < out.size() && out[r] == 'R') end = r + 1;
        return out.substr(0, key) + "/Length " + std::to_string(length) + out.substr(end);
    }
};

} // namespace

QByteArray encryptPdf(const QByteArray& source, const std::string& utf8Password) {
    const Bytes pdf = source.toStdString();
    // Normalising makes different code point sequences for the same characters give the same
    // bytes, and so the same key.
    Bytes password = QString::fromUtf8(utf8Password.data(), static_cast<qsizetype>(utf8Password.size()))
                         .normalized(QString::NormalizationForm_KC)
                         .toStdString();
    // The limit counts bytes of UTF-8, not characters.
    if (password.size() > 127) password.resize(127);

    // Encrypts all the content. The password only seals this key, in /UE.
    const Bytes fileKey = randomBytes(32);
    const Bytes zeroIv(16, '\0');
    // User entry: hash, validation salt, key salt; the file key sealed under the key salt's hash.
    const Bytes userSalts = randomBytes(16);
    // 48 bytes: a 32-byte hash, the 8-byte validation salt and the 8-byte key salt. A reader finds
    // the salts by these positions.
    const Bytes u = hardenedHash(password, userSalts.substr(0, 8), "") + userSalts;
    // The key is two whole blocks, so it is sealed without padding and stays 32 bytes long.
    const Bytes ue = aes(EVP_aes_256_cbc(), hardenedHash(password, userSalts.substr(8, 8), ""), zeroIv, fileKey, false);
    // Owner entry, for a random password nobody keeps.
    const Bytes owner = randomBytes(32);
    const Bytes ownerSalts = randomBytes(16);
    // The owner hashes take in all 48 bytes of `u`, so the user entry must be finished first.
    const Bytes o = hardenedHash(owner, ownerSalts.substr(0, 8), u) + ownerSalts;
    const Bytes oe = aes(EVP_aes_256_cbc(), hardenedHash(owner, ownerSalts.substr(8, 8), u), zeroIv, fileKey, false);
    // Everything allowed (bits 3-6, 9-12 set; the reserved high bits set as the format wants).
    const std::int32_t permissions = -4;
    // One block that repeats the permissions under the file key, so that a reader can check /P.
    // The first four bytes are the low byte first: -4 gives FC FF FF FF.
    Bytes perms(16, '\0');
    for (int i = 0; i < 4; ++i)
        perms[static_cast<std::size_t>(i)] =
            static_cast<char>((static_cast<std::uint32_t>(permissions) >> (8 * i)) & 0xFF);
    for (int i = 4; i < 8; ++i)
        perms[static_cast<std::size_t>(i)] = static_cast<char>(0xFF);
    // The T says that metadata is encrypted and must agree with /EncryptMetadata below; "adb" is
    // the format's fixed marker.
    perms.replace(8, 4, "Tadb");
    perms.replace(12, 4, randomBytes(4));
    const Bytes sealedPerms = aes(EVP_aes_256_ecb(), fileKey, "", perms, false);

    Encrypter encrypter(pdf, fileKey);
    const std::map<int, std::size_t> offsets = encrypter.offsets();
    Bytes trailer = encrypter.trailerDictionary();
    // A document ID is required with encryption; a new one replaces any the writer put there.
    if (const std::size_t id = trailer.find("/ID"); id != Bytes::npos) {
        // Removes the key and its array, up to and including the closing bracket.
        const std::size_t end = trailer.find(']', id);
        trailer.erase(id, end == Bytes::npos ? Bytes::npos : end + 1 - id);
    }
    int size = 0;
    if (const std::size_t at = trailer.find("/Size"); at != Bytes::npos) {
        size = std::stoi(trailer.substr(at + 5, 16));
        std::size_t end = at + 5;
        while (end < trailer.size() &&
               (isSpace(trailer[end]) || std::isdigit(static_cast<unsigned char>(trailer[end]))))
            ++end;
        // The old /Size goes, because the new trailer writes its own and a key may stand there
        // once only.
        trailer.erase(at, end - at);
    }
    // The first free object number, above both the old /Size and the highest number in use: with
    // /Size 12 and a highest object of 11 it is 12.
    const int encryptObject = std::max(size, offsets.empty() ? 1 : offsets.rbegin()->first + 1);

    // AES-256 came with PDF 1.7's extensions; the writer labels its files 1.4.
    Bytes out = "%PDF-1.7\n";
    // Bytes above 127 in a comment near the top mark the file as binary for programs that transfer
    // it.
    out += "%\xE2\xE3\xCF\xD3\n";
    std::map<int, std::size_t> written;
    for (const auto& [number, offset] : offsets) {
        // The offset is noted before the object is appended, so that it points at the object's
        // first byte.
        written[number] = out.size();
        out += encrypter.object(offset, offsets);
    }
    written[encryptObject] = out.size();
    // This dictionary is written directly, not through object(): a reader needs its strings in the
    // clear to work out the key.
    out += std::to_string(encryptObject) +
           " 0 obj\n<< /Filter /Standard /V 5 /R 6 /Length 256 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 "
           "/Length 32 >> >> /StmF /StdCF /StrF /StdCF /O <" +
           hex(o) + "> /U <" + hex(u) + "> /OE <" + hex(oe) + "> /UE <" + hex(ue) + "> /P " +
           std::to_string(permissions) + " /Perms <" + hex(sealedPerms) + "> /EncryptMetadata true >>\nendobj\n";

    const std::size_t xref = out.size();
    // Entry 0, the head of the free list, is counted too.
    const int count = encryptObject + 1;
    out += "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
    for (int n = 1; n < count; ++n) {
        // Room for the 20 bytes of an entry and the terminating null, which is not appended.
        char line[21];
        const auto found = written.find(n);
        // Numbers that no object uses still need an entry, as the table is one unbroken section;
        // they are marked free.
        if (found == written.end())
            std::snprintf(line, sizeof line, "%010d 00000 f \n", 0);
        else
            std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(found->second));
        out.append(line, 20);
    }
    // Both halves of the ID are the same, as for a newly made file.
    const Bytes id = hex(randomBytes(16));
    out += "trailer\n<< /Size " + std::to_string(count) + trailer + " /Encrypt " + std::to_string(encryptObject) +
           " 0 R /ID [<" + id + "> <" + id + ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

} // namespace tallivant
