// SPDX-License-Identifier: Apache-2.0
// The second half of the crypto seam (SHA-2, AES-CBC) against published
// known answers (FIPS 180-2, FIPS 197, SP 800-38A), so that the nettle and
// CryptoAPI backends are proved equal; the revision 6 password check
// against an Encrypt dictionary and file key that qpdf made; and the
// AES-256 string and stream form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cipher_context.h"
#include "security/aes_v3.h"
#include "security/revision6_password.h"

using namespace pellucid;

namespace {

// Takes two digits at a time as one byte, so "5b3a" gives 0x5b, 0x3a. The bound i + 1 < size drops
// an odd last digit without a word, which is why the callers that fill fixed arrays check the
// resulting length. An empty string gives an empty vector.
std::vector<unsigned char> FromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes the high four bits first and in lower case, so 0xb3 becomes "b3". The expected values in
// these tests are compared as text and must be lower case too.
std::string ToHex(const unsigned char* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

std::string ToHex(const std::vector<unsigned char>& v) { return ToHex(v.data(), v.size()); }

// An Encrypt dictionary of qpdf 11 ("qpdf --encrypt 'user pw' 'owner pw'
// 256"), with the file key qpdf --show-encryption-key gave for it.
Revision6Values QpdfValues() {
    Revision6Values v;
    // The ASSERT sits in a lambda because it returns from the function around it, which must then
    // be void, and QpdfValues is not. A value of the wrong length records a failure and leaves its
    // array unfilled, but the copies after it still run.
    const auto copy = [](const std::string& hex, unsigned char* out, size_t size) {
        const std::vector<unsigned char> b = FromHex(hex);
        ASSERT_EQ(b.size(), size);
        std::memcpy(out, b.data(), size);
    };
    // The 48 bytes of the owner and user values are a 32-byte hash, then an 8-byte salt for
    // checking the password, then an 8-byte salt for the key that unwraps the file key.
    copy("6956a75d90ed21b137930f9b0327b820cacfe2a85e0edeacb5979b69c991f7c71facc375c3cfea9152f9af47a44b7abe",
         v.owner, 48);
    copy("5bcb5ebb0918a43f3cff1bdb548fe2b30d614e8ba2072e837a5389bf24b1d9682f7f765e4bf96822e41b7168bbcce949",
         v.user, 48);
    copy("7e30c63cbe65cd70a2fcf4520be0209c2932f88868cec9eb4da4126e52022594", v.owner_key, 32);
    copy("b33c99a47f4ebc4d1569d65fa0a71140637c11c452cd943e40a708288ceb8ba5", v.user_key, 32);
    copy("5b3ae2b0a37d16f62d1bf9eb4fb9ffd5", v.perms, 16);
    // This has to agree with the copy encrypted in perms: changing either one alone turns a right
    // password into kUnconfirmed, as PermsThatDoNotAgreeAreNotConfirmed shows.
    v.permissions = -4;
    return v;
}
// 64 digits for the 32 bytes of an AES-256 key. Both passwords must lead to this same key, and the
// AesV3 test borrows it as an ordinary key.
const char kQpdfFileKey[] = "0b37d83fb77b54ee8355ae07755d8ae1011efd691ca4bf9dc44d20cc4476b0f5";

}  // namespace

TEST(CipherSeam, ShaTwoKnownAnswers) {
    struct Case {
        unsigned bits;
        std::string input, digest;
    };
    // The 56-byte message is there for the padding: with the 0x80 byte and the 8-byte length it
    // needs 65 bytes, one more than a SHA-256 block, so a second block must be hashed. The empty
    // message is hashed from padding alone.
    const Case cases[] = {
        {256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {384, "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
    };
    // One context serves all the cases, so a digest that left state behind would spoil the next
    // one, also across a change of hash size.
    CipherContext c;
    ASSERT_TRUE(c.Acquire());
    for (const Case& k : cases) {
        // Room for the longest digest, SHA-512. The shorter ones are compared over their first
        // bits / 8 bytes only, 32 for SHA-256.
        unsigned char out[64];
        ASSERT_TRUE(c.Sha2(k.bits, k.input.data(), k.input.size(), out)) << k.bits;
        EXPECT_EQ(ToHex(out, k.bits / 8), k.digest) << k.bits << " " << k.input;
    }
    unsigned char out[64];
    // 160 bits would be SHA-1, which this call must refuse rather than answer with some other
    // digest.
    EXPECT_FALSE(c.Sha2(160, "abc", 3, out));
}

TEST(CipherSeam, AesCbcKnownAnswersInOneCallAndInTwo) {
    // SP 800-38A F.2.1/F.2.2 (AES-128) and F.2.5/F.2.6 (AES-256), four blocks.
    const std::string plain_hex =
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
    struct Case {
        std::string key, cipher;
    };
    const Case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    CipherContext c;
    ASSERT_TRUE(c.Acquire());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        const std::vector<unsigned char> key = FromHex(k.key);
        // Where the 64 bytes are cut between two calls. 0 makes the first call empty, which must
        // succeed and leave the vector alone; 48 leaves a single block for the second. Each cut is
        // a multiple of 16 because a partial block is refused, as the 15-byte call below checks.
        for (size_t split : {size_t{0}, size_t{16}, size_t{48}}) {
            std::vector<unsigned char> data = FromHex(plain_hex);
            std::vector<unsigned char> iv = FromHex("000102030405060708090a0b0c0d0e0f");
            // Works in place and moves iv on, so the second call continues the chain only because
            // it is given the same iv buffer.
            ASSERT_TRUE(c.AesCbcEncrypt(key.data(), key.size(), iv.data(), data.data(), split));
            ASSERT_TRUE(c.AesCbcEncrypt(key.data(), key.size(), iv.data(), data.data() + split, data.size() - split));
            EXPECT_EQ(ToHex(data), k.cipher) << split;
            // In CBC the next block is chained to the last cipher block, so iv must now hold the
            // final 16 bytes, the last 32 digits of the expected text.
            EXPECT_EQ(ToHex(iv), k.cipher.substr(k.cipher.size() - 32)) << "the vector goes on";
            // Encryption has overwritten the vector, and decryption must start from the first one
            // again.
            iv = FromHex("000102030405060708090a0b0c0d0e0f");
            ASSERT_TRUE(c.AesCbcDecrypt(key.data(), key.size(), iv.data(), data.data(), split));
            ASSERT_TRUE(c.AesCbcDecrypt(key.data(), key.size(), iv.data(), data.data() + split, data.size() - split));
            EXPECT_EQ(ToHex(data), plain_hex) << split;
        }
        std::vector<unsigned char> odd(15), iv(16);
        EXPECT_FALSE(c.AesCbcEncrypt(key.data(), key.size(), iv.data(), odd.data(), odd.size()));
    }
    // FIPS 197 C.3: the block cipher.
    const std::vector<unsigned char> key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    std::vector<unsigned char> block = FromHex("8ea2b7ca516745bfeafc49904b496089");
    // One block without chaining, hence no vector argument.
    ASSERT_TRUE(c.AesDecryptBlock(key.data(), key.size(), block.data()));
    EXPECT_EQ(ToHex(block), "00112233445566778899aabbccddeeff");
    // A 24-byte key is valid AES-192, but the seam takes it as an error. The buffer holds 32
    // bytes, so the shorter length stays within it.
    EXPECT_FALSE(c.AesDecryptBlock(key.data(), 24, block.data()));
}

TEST(Revision6Password, UserAndOwnerPasswordsGiveTheFileKeyOthersDoNot) {
    const Revision6Values values = QpdfValues();
    struct Case {
        const char* password;
        PasswordMatch expected;
    };
    const Case cases[] = {
        {"user pw", PasswordMatch::kUser},
        {"owner pw", PasswordMatch::kOwner},
        {"user pW", PasswordMatch::kWrong},
        {"", PasswordMatch::kWrong},
        {nullptr, PasswordMatch::kWrong},
        {"user pw ", PasswordMatch::kWrong},
    };
    // The near misses show that case and a trailing space count, and a null password must be
    // answered like an empty one, with kWrong.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password == nullptr ? "(null)" : c.password);
        unsigned char key[32] = {};
        EXPECT_EQ(CheckRevision6Password(c.password, values, key), c.expected);
        if (c.expected == PasswordMatch::kUser || c.expected == PasswordMatch::kOwner) {
            EXPECT_EQ(ToHex(key, sizeof key), kQpdfFileKey);
        }
    }
}

// Files qpdf encrypted with fresh salts until their hashes ended each way
// the loop can: at its 64th round, well past it, and on the edge of the
// rule, a last byte equal to the round less 32
// (scripts/make-revision6-answers.py).
TEST(Revision6Password, QpdfsHashesOfEveryWayTheLoopEnds) {
    std::ifstream in(std::string(PELLUCID_FIXTURES) + "/revision6/answers.txt");
    ASSERT_TRUE(in.good());
    const auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
    const std::string user = "user pw", owner = "owner pw";
    std::string line, what;
    int files = 0;
    while (std::getline(in, line)) {
        // A line starting with "# " describes the data line after it and is kept to name that line
        // in failures.
        if (line.rfind("# ", 0) == 0) {
            what = line;
            continue;
        }
        SCOPED_TRACE(what);
        std::istringstream fields(line);
        std::string u, o, ue, oe, perms, file_key;
        int32_t p = 0;
        // The order of the fields is fixed: /U, /O, /UE, /OE, /Perms, /P as a signed decimal, then
        // the file key. A blank line would fail here.
        ASSERT_TRUE(fields >> u >> o >> ue >> oe >> perms >> p >> file_key);
        Revision6Values v;
        const auto copy = [](const std::string& hex, unsigned char* out, size_t size) {
            const std::vector<unsigned char> b = FromHex(hex);
            ASSERT_EQ(b.size(), size);
            std::memcpy(out, b.data(), size);
        };
        copy(u, v.user, 48);
        copy(o, v.owner, 48);
        copy(ue, v.user_key, 32);
        copy(oe, v.owner_key, 32);
        copy(perms, v.perms, 16);
        v.permissions = p;
        unsigned char hash[32];
        // The salt at offset 32 is the one for checking, so the result must equal the first 32
        // bytes of /U itself.
        ASSERT_TRUE(HashRevision6(bytes(user), user.size(), v.user + 32, nullptr, 0, hash));
        EXPECT_EQ(ToHex(hash, 32), u.substr(0, 64)) << "the user's hash";
        // The owner's hash also takes in all 48 bytes of /U, so v.user has to be filled before
        // this call.
        ASSERT_TRUE(HashRevision6(bytes(owner), owner.size(), v.owner + 32, v.user, 48, hash));
        EXPECT_EQ(ToHex(hash, 32), o.substr(0, 64)) << "the owner's hash";
        // The key salts' hashes unwrap /UE and /OE to the file key.
        unsigned char key[32] = {};
        EXPECT_EQ(CheckRevision6Password(user.c_str(), v, key), PasswordMatch::kUser);
        EXPECT_EQ(ToHex(key, 32), file_key);
        // Clears the key the user's password gave; otherwise the owner's comparison could pass on
        // what was left over.
        std::memset(key, 0, sizeof key);
        EXPECT_EQ(CheckRevision6Password(owner.c_str(), v, key), PasswordMatch::kOwner);
        EXPECT_EQ(ToHex(key, 32), file_key);
        ++files;
    }
    // Without this count an empty or shortened answers file would pass with nothing checked.
    EXPECT_EQ(files, 2);
}

// The password is right in each case, but the permissions cannot be confirmed. That must be told
// apart from kWrong and must still hand out no key.
TEST(Revision6Password, PermsThatDoNotAgreeAreNotConfirmed) {
    struct Case {
        const char* name;
        void (*damage)(Revision6Values*);
    };
    const Case cases[] = {
        {"a flipped Perms byte", [](Revision6Values* v) { v->perms[3] ^= 1; }},
        {"another P", [](Revision6Values* v) { v->permissions = -3904; }},
        {"EncryptMetadata false", [](Revision6Values* v) { v->encrypt_metadata = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that one damage does not add to the next.
        Revision6Values v = QpdfValues();
        c.damage(&v);
        unsigned char key[32] = {};
        EXPECT_EQ(CheckRevision6Password("user pw", v, key), PasswordMatch::kUnconfirmed);
        EXPECT_EQ(ToHex(key, sizeof key), std::string(64, '0')) << "no key is left behind";
    }
}

TEST(Revision6Password, OnlyTheFirst127BytesCount) {
    const std::string long_password(200, 'x');
    const unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char a[32], b[32];
    ASSERT_TRUE(HashRevision6(reinterpret_cast<const unsigned char*>(long_password.data()), 200, salt, nullptr, 0, a));
    ASSERT_TRUE(HashRevision6(reinterpret_cast<const unsigned char*>(long_password.data()), 127, salt, nullptr, 0, b));
    EXPECT_EQ(ToHex(a, 32), ToHex(b, 32));
    // With 126 bytes the hash must differ, which shows that the 127th byte still counts and the
    // limit is not lower.
    ASSERT_TRUE(HashRevision6(reinterpret_cast<const unsigned char*>(long_password.data()), 126, salt, nullptr, 0, b));
    EXPECT_NE(ToHex(a, 32), ToHex(b, 32));
}

TEST(AesV3, StoredFormInPiecesOfAnySizeDecryptsToThePlainBytes) {
    const std::vector<unsigned char> key = FromHex(kQpdfFileKey);
    // Lengths on and around the 16-byte block, where the padding changes, and one of many blocks.
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 1000u}) {
        std::string plain(length, '\0');
        // 37 is odd, so the pattern takes 256 steps to repeat and misplaced blocks show up in the
        // comparison.
        for (size_t i = 0; i < length; ++i) plain[i] = static_cast<char>(i * 37 + 11);
        for (size_t piece : {1u, 7u, 16u, 33u, 4096u}) {
            SCOPED_TRACE(std::to_string(length) + " in pieces of " + std::to_string(piece));
            AesV3Encryptor e;
            std::string stored;
            ASSERT_TRUE(e.Begin(key.data(), &stored));
            // The last piece may be short: 17 bytes in pieces of 7 go in as 7, 7 and 3. For length
            // 0 there is no Update at all, and Begin and Finish alone must give a valid form.
            for (size_t at = 0; at < length; at += piece)
                ASSERT_TRUE(e.Update(reinterpret_cast<const unsigned char*>(plain.data()) + at,
                                     std::min(piece, length - at), &stored));
            ASSERT_TRUE(e.Finish(&stored));
            // The form is a 16-byte vector and then padded blocks. A full block still gets
            // padding, so 16 plain bytes are stored in 48.
            EXPECT_EQ(stored.size(), AesV3Length(length));
            std::string back;
            ASSERT_TRUE(DecryptAesV3(key.data(), stored, &back));
            EXPECT_EQ(back, plain);
        }
    }
    // A fresh vector each time; a damaged form is refused.
    std::string a, b, back;
    ASSERT_TRUE(EncryptAesV3(key.data(), "D:20240506070809Z", &a));
    ASSERT_TRUE(EncryptAesV3(key.data(), "D:20240506070809Z", &b));
    // The first 16 bytes are the vector, which must differ even for the same key and text.
    EXPECT_NE(a.substr(0, 16), b.substr(0, 16));
    // One byte short is no longer a whole number of blocks; the next call passes the vector alone,
    // with no block to take padding from.
    EXPECT_FALSE(DecryptAesV3(key.data(), a.substr(0, a.size() - 1), &back));
    EXPECT_FALSE(DecryptAesV3(key.data(), a.substr(0, 16), &back));
    std::vector<unsigned char> other = key;
    other[0] ^= 1;
    // A wrong key can by chance leave bytes that end in valid padding, so success alone is not a
    // failure here; only success together with the right text is.
    EXPECT_FALSE(DecryptAesV3(other.data(), a, &back) && back == "D:20240506070809Z");
}
