// SPDX-License-Identifier: Apache-2.0
// The crypto seam against published known answers, so that any backend
// (nettle, CryptoAPI) is proved to give the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "security/byte_routines.h"
#include "platform/crypto_context.h"

using namespace pellucid;

namespace {

// The checks are EXPECT because gtest's ASSERT macros return no value and cannot be used in a
// function that returns a string.
std::string Md5Hex(const std::string& text) {
    unsigned char digest[16];
    size_t length = 0;
    EXPECT_TRUE(Md5Buffer(text.data(), text.size(), digest, sizeof digest, &length));
    EXPECT_EQ(length, 16u);
    std::string hex;
    HexEncode(digest, 16, &hex);
    return hex;
}

}  // namespace

TEST(Md5, Rfc1321TestSuite) {
    struct Case {
        std::string input, digest;
    };
    // The long inputs cross MD5's 64-byte block: 62 bytes leave no room there for the padding and
    // length, and 80 bytes overflow it by themselves.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) EXPECT_EQ(Md5Hex(c.input), c.digest) << "input: " << c.input;
}

TEST(Md5, DigestInPiecesEqualsDigestWhole) {
    CryptoContext crypto;
    ASSERT_TRUE(crypto.Acquire());
    // The pieces of 8 and 6 bytes join to "message digest", so the result must equal that entry of
    // the table above.
    ASSERT_TRUE(crypto.BeginDigest("message ", 8));
    ASSERT_TRUE(crypto.AddData("digest", 6));
    unsigned char digest[16];
    // The length goes in as the buffer's capacity. It is set again before the second call, which
    // also shows that a refusal leaves the digest readable.
    size_t length = 8;
    EXPECT_FALSE(crypto.GetDigest(digest, &length)) << "a buffer smaller than the digest is refused";
    length = sizeof digest;
    ASSERT_TRUE(crypto.GetDigest(digest, &length));
    std::string hex;
    HexEncode(digest, 16, &hex);
    EXPECT_EQ(hex, "f96b697d7cb7938d525a2f31aaf161d0");
}

// RC4 keyed with the first bytes of an MD5 value. The expected key streams
// come from a reference RC4 that reproduces RFC 6229 (key 0102030405 gives
// b2396305f03dc027...), keyed with MD5("abc") = 900150983cd24fb0d696...
TEST(Rc4, KeyStreamOfDigestPrefixKeys) {
    struct Case {
        unsigned bits;
        std::string stream;
    };
    // 40 bits take the digest's first 5 bytes, 900150983c, and 80 bits its first 10,
    // 900150983cd24fb0d696.
    const Case cases[] = {
        {40, "fc14c3e67aaf42600aeadf5ac32e82ee"},
        {80, "77a4254f3a62428965586dda2d5e0850"},
    };
    for (const Case& c : cases) {
        // RC4 XORs its key stream into the data, so zero bytes come out as the key stream itself.
        unsigned char data[16] = {};
        ASSERT_TRUE(Rc4Buffer(data, sizeof data, "abc", 3, c.bits));
        std::string hex;
        HexEncode(data, sizeof data, &hex);
        EXPECT_EQ(hex, c.stream) << c.bits << " bits";
    }
}

TEST(Rc4, OneKeyStreamRunsAcrossChunks) {
    CryptoContext crypto;
    ASSERT_TRUE(crypto.Acquire());
    ASSERT_TRUE(crypto.BeginDigest("abc", 3));
    ASSERT_TRUE(crypto.DeriveRc4Key(40));
    unsigned char data[16] = {};
    ASSERT_TRUE(crypto.Encrypt(false, data, 7));
    // The second chunk must go on at key stream byte 7, which is 60. A stream started afresh would
    // give fc there again.
    ASSERT_TRUE(crypto.Encrypt(true, data + 7, 9));
    std::string hex;
    HexEncode(data, sizeof data, &hex);
    EXPECT_EQ(hex, "fc14c3e67aaf42600aeadf5ac32e82ee");
}

TEST(Hex, EncodeIsLowerCaseAndDecodeFollowsStrtoul) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    std::string text = "x";
    HexEncode(bytes, sizeof bytes, &text);
    EXPECT_EQ(text, "x000fa0ff") << "encoding appends";

    unsigned char out[4];
    size_t count = 0;
    ASSERT_TRUE(HexDecode("000FA0ff", out, sizeof out, &count));
    EXPECT_EQ(count, 4u);
    // The explicit length of 4 is needed because the expected bytes begin with a zero, which would
    // end a plain C string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), std::string("\x00\x0f\xa0\xff", 4));
    EXPECT_FALSE(HexDecode("", out, sizeof out));
    EXPECT_FALSE(HexDecode("abc", out, sizeof out));
    EXPECT_FALSE(HexDecode("0011223344", out, sizeof out)) << "more bytes than capacity";
    // Each pair is read as strtoul reads it: "4z" stops at the z and gives 4, "z4" has no leading
    // digit and gives 0.
    ASSERT_TRUE(HexDecode("4zz4", out, sizeof out, &count));
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 0);
}
