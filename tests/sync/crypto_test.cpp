/*
 * Checks the digest, key-derivation, encryption and base64 primitives against fixed expected
 * values, then the sync layer built on them: password rules, derived keys, sealed texts, the
 * verifier and document tags. The primitive tests compare results as hex, with fromHex turning the
 * longer inputs into bytes. The later tests share two key sets that differ only in the password
 * they come from, so a failure to open or match under the second set can be put down to the
 * password. No test changes those keys, so the tests can run in any order.
 */
#include "core/errors.h"
#include "sync/crypto.h"
#include "sync/sync_crypto.h"

#include <gtest/gtest.h>

namespace tallivant::sync {
namespace {

// Reads two digits per byte and drops an odd last digit: "abc" gives the single byte 0xab. The
// bound is written as i + 1 < size so that empty input gives no bytes; size() - 1 would wrap
// around at zero.
Bytes fromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// RFC 7914 section 11: PBKDF2-HMAC-SHA-256 with a 64-byte output.
TEST(Primitives, Pbkdf2Sha256MatchesThePublishedVectors) {
    // 64 bytes are two SHA-256 outputs, so the second half is right only if the block counter
    // moves on.
    EXPECT_EQ(toHex(pbkdf2Sha256("passwd", asBytes("salt"), 1, 64)),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    // One round cannot show a mistake in the iteration loop; this count does.
    EXPECT_EQ(toHex(pbkdf2Sha256("Password", asBytes("NaCl"), 80000, 64)),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

// RFC 4231 test cases 1, 2 and 6 (a key longer than the block).
TEST(Primitives, HmacSha256MatchesThePublishedVectors) {
    struct Case {
        Bytes key;
        std::string data;
        std::string mac;
    };
    // HMAC-SHA-256 works on 64-byte blocks, so the 131-byte key must be hashed before use while
    // the 20-byte and 4-byte keys are padded.
    const std::vector<Case> cases = {
        {Bytes(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {asBytes("Jefe"), "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toHex(hmacSha256(c.key, c.data)), c.mac) << c.data;
}

TEST(Primitives, DigestsMatchFips180) {
    EXPECT_EQ(toHex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(toHex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Test cases 13 to 15 of McGrew and Viega's GCM paper (AES-256, no associated data).
TEST(Primitives, AesGcmMatchesThePublishedVectorsAndRefusesTampering) {
    struct Case {
        // All five are hex: 64 digits make the 32-byte key and 24 digits the 12-byte nonce.
        std::string key, nonce, plain, cipher, tag;
    };
    const std::vector<Case> cases = {
        {std::string(64, '0'), std::string(24, '0'), "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
        {std::string(64, '0'), std::string(24, '0'), std::string(32, '0'), "cea7403d4d606b6e074ec5d3baf39d18",
         "d0d1c8a799996bf0265b98b5d48ab919"},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
         "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
         "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
         "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
         "b094dac5d93471bdec1a502270e3cc6c"},
    };
    for (const Case& c : cases) {
        const Bytes key = fromHex(c.key), nonce = fromHex(c.nonce), plain = fromHex(c.plain);
        const Bytes sealed = aesGcmSeal(key, nonce, asText(plain));
        // The sealed form is the ciphertext followed by the 16-byte tag, so an empty plaintext
        // gives the tag alone.
        EXPECT_EQ(toHex(sealed), c.cipher + c.tag);
        // For the empty plaintext this tells a successful opening, which holds empty bytes, from a
        // refusal, which holds no value.
        EXPECT_EQ(aesGcmOpen(key, nonce, sealed), plain);

        Bytes badTag = sealed;
        badTag.back() ^= 0x01;
        EXPECT_FALSE(aesGcmOpen(key, nonce, badTag));
        Bytes badNonce = nonce;
        badNonce[0] ^= 0x80;
        EXPECT_FALSE(aesGcmOpen(key, badNonce, sealed));
        // With no plaintext, byte 0 already belongs to the tag, so there is no ciphertext to
        // change.
        if (!plain.empty()) {
            Bytes badCipher = sealed;
            badCipher[0] ^= 0x01;
            EXPECT_FALSE(aesGcmOpen(key, nonce, badCipher));
        }
    }
    // The nonce has a valid length, so the key, one byte short of 32, is what must be rejected.
    EXPECT_THROW(aesGcmSeal(Bytes(31, 0), Bytes(12, 0), "x"), std::invalid_argument);
}

TEST(Primitives, Base64IsStrict) {
    // Lengths 0 to 6 cover endings with no, one and two padding characters. The cast wraps values
    // past 255: at i = 3, 261 becomes 5.
    for (std::size_t n = 0; n < 7; ++n) {
        Bytes b;
        for (std::size_t i = 0; i < n; ++i)
            b.push_back(static_cast<std::uint8_t>(0xF0 + i * 7));
        EXPECT_EQ(base64Decode(base64Encode(b)), b);
    }
    EXPECT_EQ(base64Encode(asBytes("any carnal pleas")), "YW55IGNhcm5hbCBwbGVhcw==");
    // These bytes give "+/8=" in the standard alphabet, so both replaced characters and the
    // dropped padding are covered.
    EXPECT_EQ(base64UrlEncode(Bytes{0xfb, 0xff}), "-_8");
    // Only the first entry is valid. "YR==" has proper padding, but the low four bits of its R are
    // not zero, so a lenient decoder would accept a second spelling of "YQ==".
    for (std::string_view bad : {"YW55", "YW5", "YW5=5", "YW==YW==", "Y===", "YR==", "YW5 ", "-_8A", "YW55\n"})
        EXPECT_EQ(bad == "YW55", base64Decode(bad).has_value()) << bad;
}

class SyncCrypto : public ::testing::Test {
protected:
    // The static local is derived on the first call and reused by the later tests in the same
    // process.
    static const SyncKeys& keys() {
        static const SyncKeys k = deriveSyncKeys("correct horse", asBytes("0123456789abcdef"));
        return k;
    }
    // Same salt as keys() and a password that differs in its last letter.
    static const SyncKeys& otherKeys() {
        static const SyncKeys k = deriveSyncKeys("correct horsf", asBytes("0123456789abcdef"));
        return k;
    }
};

TEST_F(SyncCrypto, PasswordsNeedEightUtf16CodeUnits) {
    struct Case {
        std::string password;
        bool ok;
    };
    // Seven é take 14 bytes, so counting bytes would wrongly accept them; four emoji are only four
    // code points, so counting those would wrongly refuse them. The "a" is a separate literal
    // because it would otherwise be read as part of the hex escape before it.
    const std::vector<Case> cases = {
        {"1234567", false},
        {"12345678", true},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", true}, // eight é
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", false},        // seven é
        {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80", true}, // four emoji: eight units
        {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
         "a",
         false}, // seven units
    };
    for (const Case& c : cases) {
        if (c.ok) {
            EXPECT_NO_THROW(checkSyncPassword(c.password)) << c.password;
        } else {
            try {
                checkSyncPassword(c.password);
                ADD_FAILURE() << c.password;
            } catch (const SyncError& e) {
                EXPECT_STREQ(e.what(), "Use at least 8 characters.");
            }
        }
    }
}

TEST_F(SyncCrypto, ANewPasswordNeedsTwelveCharactersAndMustNotBeCommon) {
    const std::string shortText = "Use at least 8 characters.";
    const std::string tooShort = "Choose a sync password of at least 12 characters.";
    const std::string common = "This password is one of the most common passwords. Choose another one.";
    struct Case {
        std::string password;
        std::string message; // empty: accepted
    };
    // The messages also fix the order of the checks: under 8, then under 12, then the list. Eleven
    // é are 22 bytes but still too short.
    const std::vector<Case> cases = {
        {"1234567", shortText},
        {"elevenchars", tooShort},
        {"password", tooShort},
        {"qwerty123456", common}, // twelve characters, and on the list
        {"QWERTY123456", common}, // whatever the case of its letters
        {"1qaz2wsx3edc", common},
        {"leavemealone", common},
        {"asdfjkl;", tooShort}, // on the list, but refused as too short first
        {"correct horse 42", ""},
        {"qwerty1234567", ""}, // not on the list
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         ""}, // twelve é
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", tooShort},
    };
    for (const Case& c : cases) {
        // Stays empty when nothing is thrown, which matches the empty message of an accepted
        // password.
        std::string got;
        try {
            checkNewSyncPassword(c.password);
        } catch (const SyncError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.message) << c.password;
    }
    // The shipped list is whole: its first and last entries, and one with a semicolon, are known.
    EXPECT_TRUE(isCommonPassword("123456"));
    EXPECT_TRUE(isCommonPassword("qqqqqq1"));
    EXPECT_TRUE(isCommonPassword("asdfjkl;"));
    // An entry must match as a whole, not as a prefix.
    EXPECT_FALSE(isCommonPassword("asdfjkl;x"));
}

TEST_F(SyncCrypto, KeysDependOnPasswordAndSaltAlone) {
    // Derived afresh, since keys() would only compare the cached set with itself.
    const SyncKeys again = deriveSyncKeys("correct horse", asBytes("0123456789abcdef"));
    EXPECT_EQ(again.recordKey, keys().recordKey);
    EXPECT_EQ(again.tagKey, keys().tagKey);
    EXPECT_EQ(keys().recordKey.size(), 32u);
    EXPECT_NE(keys().recordKey, keys().tagKey);
    const SyncKeys otherSalt = deriveSyncKeys("correct horse", asBytes("0123456789abcdeF"));
    EXPECT_NE(otherSalt.recordKey, keys().recordKey);
    EXPECT_NE(otherSalt.tagKey, keys().tagKey);
    EXPECT_EQ(newSyncSalt().size(), 16u);
    EXPECT_NE(newSyncSalt(), newSyncSalt());
}

TEST_F(SyncCrypto, SealedTextsOpenOnlyWholeAndUnderTheirKey) {
    const std::string text = "{\"key\":\"employees/1\",\"json\":\"{\\\"name\\\":\\\"Zoë\\\"}\"}";
    const std::string a = sealText(keys(), text), b = sealText(keys(), text);
    EXPECT_NE(a, b); // a fresh nonce each time
    EXPECT_EQ(openText(keys(), a), text);
    EXPECT_EQ(openText(keys(), b), text);
    EXPECT_FALSE(openText(otherKeys(), a));

    const std::string empty = sealText(keys(), "");
    // A 12-byte nonce and a 16-byte tag make 28 bytes, which base64 turns into ten groups of four
    // characters.
    EXPECT_EQ(empty.size(), 40u);
    EXPECT_EQ(openText(keys(), empty), "");

    // Every single changed byte, and every cut, is caught.
    const Bytes envelope = *base64Decode(empty);
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        Bytes changed = envelope;
        // The changed bytes are encoded again, so the base64 is valid and the refusal has to come
        // from authentication.
        changed[i] ^= 0x20;
        EXPECT_FALSE(openText(keys(), base64Encode(changed))) << "byte " << i;
    }
    EXPECT_FALSE(openText(keys(), base64Encode(Bytes(envelope.begin(), envelope.end() - 1))));
    EXPECT_FALSE(openText(keys(), "not base64!"));
    EXPECT_FALSE(openText(SyncKeys{}, a));

    // Sealed correctly, but the plaintext is not UTF-8.
    Bytes nonce = randomBytes(12);
    // Builds the envelope by hand, nonce first and then ciphertext with tag. This must follow the
    // layout openText expects; otherwise the tag check would refuse it and the UTF-8 check would
    // go untested. Here 0xc3 needs a continuation byte, and 0x28 is not one.
    Bytes bad = nonce;
    const Bytes sealed = aesGcmSeal(keys().recordKey, nonce, "ok \xc3\x28 no");
    bad.insert(bad.end(), sealed.begin(), sealed.end());
    EXPECT_FALSE(openText(keys(), base64Encode(bad)));
}

TEST_F(SyncCrypto, TheVerifierTellsTheRightPassword) {
    const std::string verifier = makeVerifier(keys());
    EXPECT_EQ(verifier.size(), 68u);
    EXPECT_TRUE(verifierMatches(deriveSyncKeys("correct horse", asBytes("0123456789abcdef")), verifier));
    EXPECT_FALSE(verifierMatches(otherKeys(), verifier));
    // This opens under the right keys, so the verifier's text must be compared too.
    EXPECT_FALSE(verifierMatches(keys(), sealText(keys(), "tallivant-sync-check2")));
}

TEST_F(SyncCrypto, TagsAndFingerprints) {
    const std::string tag = documentTag(keys(), "employees/EMP-0001");
    // Unlike a sealed text, a tag has no random part, so devices with the same keys give a
    // document the same tag.
    EXPECT_EQ(tag, toHex(hmacSha256(keys().tagKey, "employees/EMP-0001")));
    EXPECT_EQ(tag.size(), 64u);
    EXPECT_NE(tag, documentTag(otherKeys(), "employees/EMP-0001"));
    EXPECT_NE(tag, documentTag(keys(), "employees/EMP-0002"));
    EXPECT_EQ(contentFingerprint("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

} // namespace
} // namespace tallivant::sync
