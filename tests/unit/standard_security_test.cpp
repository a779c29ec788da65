// SPDX-License-Identifier: Apache-2.0
// The standard security handler's values (O, U, P, file key) and the small
// byte routines it shares.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "security/byte_routines.h"
#include "security/standard_security.h"

using namespace pellucid;

namespace {

// Checks the values that ComputeEncryptionValues derives from a password and a document
// identifier, then the object key layout and the wiping of a buffer. The encryption tests go
// through Compute, which returns the outcome, the record and the key as text, so two setups can be
// compared string by string. Most of them use this identifier: 32 hex digits, which decode to 16
// bytes.
const std::string kIdentifier = "0123456789abcdef0123456789abcdef";

struct Values {
    bool ok = false;
    EncryptionRecord record;
    std::string key_hex;  // all 16 bytes of the key area
};

Values Compute(const char* password, const std::string& identifier = kIdentifier) {
    Values v;
    // Zeroed first and encoded even after a failure, so a setup that stops early gives a key_hex
    // of 32 '0' digits rather than stray stack bytes.
    unsigned char key[16] = {};
    v.ok = ComputeEncryptionValues(password, &v.record, key, identifier);
    HexEncode(key, sizeof key, &v.key_hex);
    return v;
}

// An empty text passes, so callers check the length as well.
bool IsLowerHex(const std::string& text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

TEST(PasswordPadding, IsThePublishedString) {
    const unsigned char published[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                         0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                         0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
    EXPECT_EQ(std::memcmp(kPasswordPadding, published, 32), 0);
}

// Expected values from a separate reference (Python hashlib MD5 and a
// textbook RC4) following the published revision-2 algorithms.
TEST(EncryptionValues, MatchAnIndependentReference) {
    struct Case {
        const char* password;
        const char* owner;
        const char* user;
        const char* key;
    };
    // Both cases use kIdentifier. The empty password is the edge where the padding string alone
    // stands in for the password.
    const Case cases[] = {
        {"secret", "e5ad734f5d52d77064657e3513d53e5e1aaa7511b36c3733ff606840177806a8",
         "84c0376222fa1a9c63bd45eb65d6675638257611f0ca4cdedd65709e75d7c0af", "edae34c50073346a1c71378caa162188"},
        {"", "2055c756c72e1ad702608e8196acad447ad32d17cff583235f6dd15fed7dab67",
         "5300075f7c4e66132a7bef8407e90f2babaedeb41f4e3e5f0395ac913c83f2d8", "2f0e12f9d0492ce0b1422202e0acae1a"},
    };
    for (const Case& c : cases) {
        const Values v = Compute(c.password);
        ASSERT_TRUE(v.ok) << c.password;
        EXPECT_EQ(v.record.owner_hex, c.owner) << c.password;
        EXPECT_EQ(v.record.user_hex, c.user) << c.password;
        EXPECT_EQ(v.key_hex, c.key) << c.password;
        // As 32 bits, -4 is 0xFFFFFFFC: every bit set but the lowest two, which the PDF format
        // reserves as zero.
        EXPECT_EQ(v.record.permissions, -4);
    }
}

TEST(EncryptionValues, NullPasswordIsTheEmptyPassword) {
    const Values null_password = Compute(nullptr), empty = Compute("");
    ASSERT_TRUE(null_password.ok);
    EXPECT_EQ(null_password.record.owner_hex, empty.record.owner_hex);
    EXPECT_EQ(null_password.record.user_hex, empty.record.user_hex);
    EXPECT_EQ(null_password.key_hex, empty.key_hex);
}

TEST(EncryptionValues, OnlyTheFirst32BytesOfThePasswordCount) {
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    ASSERT_EQ(forty.size(), 40u);
    const Values long_one = Compute(forty.c_str()), cut = Compute(forty.substr(0, 32).c_str());
    // The first 32 characters end in '5' and the first 31 in '4'. The shorter one is filled up
    // with the first padding byte, 0x28, where the other has '5' (0x35). Without this third case,
    // a cut after 31 bytes would pass the equalities below.
    const Values thirty_one = Compute(forty.substr(0, 31).c_str());
    ASSERT_TRUE(long_one.ok && cut.ok && thirty_one.ok);
    EXPECT_EQ(long_one.record.owner_hex, cut.record.owner_hex);
    EXPECT_EQ(long_one.record.user_hex, cut.record.user_hex);
    EXPECT_EQ(long_one.key_hex, cut.key_hex);
    EXPECT_NE(thirty_one.record.owner_hex, cut.record.owner_hex) << "the 32nd byte counts";
}

TEST(EncryptionValues, SameInputsGiveSameValuesAndOwnerDependsOnlyOnThePassword) {
    const Values a = Compute("pass"), b = Compute("pass");
    // Each variant changes one input only: the identifier here, the case of one letter in the
    // next.
    const Values other_id = Compute("pass", "ffeeddccbbaa99887766554433221100");
    const Values other_password = Compute("Pass");
    ASSERT_TRUE(a.ok && b.ok && other_id.ok && other_password.ok);
    EXPECT_EQ(a.record.owner_hex, b.record.owner_hex);
    EXPECT_EQ(a.record.user_hex, b.record.user_hex);
    EXPECT_EQ(a.key_hex, b.key_hex);

    // The owner value is made before the identifier comes in. The user value and the key both take
    // the identifier, so they must change with it.
    EXPECT_EQ(other_id.record.owner_hex, a.record.owner_hex);
    EXPECT_NE(other_id.record.user_hex, a.record.user_hex);
    EXPECT_NE(other_id.key_hex, a.key_hex);

    EXPECT_NE(other_password.record.owner_hex, a.record.owner_hex);
    EXPECT_NE(other_password.key_hex, a.key_hex);
}

TEST(EncryptionValues, OwnerAndUserAre64LowerCaseHexDigits) {
    // The lengths 0, 1 and 44 cover a password that is all padding, one that is partly padded and
    // one that is cut. The values are 32 bytes each, hence 64 digits, in all three.
    for (const char* password : {"", "x", "a much longer password than thirty-two bytes"}) {
        const Values v = Compute(password);
        ASSERT_TRUE(v.ok);
        EXPECT_EQ(v.record.owner_hex.size(), 64u);
        EXPECT_EQ(v.record.user_hex.size(), 64u);
        EXPECT_TRUE(IsLowerHex(v.record.owner_hex)) << v.record.owner_hex;
        EXPECT_TRUE(IsLowerHex(v.record.user_hex)) << v.record.user_hex;
    }
}

TEST(EncryptionValues, AnIdentifierThatDoesNotDecodeFailsTheSetup) {
    // Three different refusals: no digits, an odd count of digits, and 34 valid digits, which make
    // 17 bytes instead of 16.
    for (const std::string& identifier : {std::string(), std::string("abc"), std::string(34, 'a')}) {
        const Values v = Compute("secret", identifier);
        EXPECT_FALSE(v.ok) << "identifier '" << identifier << "'";
        EXPECT_TRUE(v.record.owner_hex.empty());
        EXPECT_EQ(v.key_hex, std::string(32, '0')) << "the key is not filled";
    }
}

TEST(ObjectKeyInput, IsFileKeyThenObjectAndGenerationLeastSignificantFirst) {
    ObjectKey key;
    for (int i = 0; i < 16; ++i) key.key[i] = static_cast<unsigned char>(0xA0 + i);
    key.object_number = 0x12345678;  // only the low three bytes are used
    key.generation = 0xABCD;
    unsigned char input[10];
    BuildObjectKeyInput(key, input);
    // Five key bytes, three of the object number and two of the generation make ten. 0x12345678
    // gives 78 56 34 and loses its top byte 0x12; 0xABCD gives CD AB. The key bytes from 0xA5 on
    // must not appear.
    const unsigned char expected[10] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0x78, 0x56, 0x34, 0xCD, 0xAB};
    EXPECT_EQ(std::memcmp(input, expected, 10), 0);
}

TEST(WipeBytes, ZeroesTheBuffer) {
    unsigned char secret[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    WipeBytes(secret, sizeof secret);
    for (unsigned char b : secret) EXPECT_EQ(b, 0);
}
