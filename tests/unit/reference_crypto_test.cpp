// SPDX-License-Identifier: Apache-2.0
// The tests' own MD5 and RC4 (support/reference_crypto.h) against published
// known answers, so that the recomputations in the document tests can be
// trusted on every platform.
#include <gtest/gtest.h>

#include <string>

#include "support/reference_crypto.h"

using namespace pellucid_test;

namespace {

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

std::string CountingKey(size_t length) {
    std::string key;
    for (size_t i = 1; i <= length; ++i) key += static_cast<char>(i);
    return key;
}

}  // namespace

TEST(ReferenceMd5, Rfc1321TestSuite) {
    struct Case {
        std::string input, digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(ReferenceMd5(c.input)), c.digest) << "input: " << c.input;
}

// RFC 6229, the key stream at offset 0 for the keys 01 02 03 ... of the
// lengths the document keys have (5 and 10 bytes) and the longest (16).
TEST(ReferenceRc4, Rfc6229KeyStreams) {
    struct Case {
        size_t key_length;
        std::string stream;
    };
    const Case cases[] = {
        {5, "b2396305f03dc027ccc3524a0a1118a8"},
        {10, "ede3b04643e586cc907dc21851709902"},
        {16, "9ac7cc9a609d1ef7b2932899cde41b97"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(ReferenceRc4(CountingKey(c.key_length), std::string(16, '\0'))), c.stream)
            << c.key_length << " bytes";
}

TEST(ReferenceRc4, DecryptsWhatItEncrypted) {
    const std::string text = "an image of some length, longer than one key stream block";
    const std::string sealed = ReferenceRc4(CountingKey(5), text);
    EXPECT_NE(sealed, text);
    EXPECT_EQ(ReferenceRc4(CountingKey(5), sealed), text);
}
