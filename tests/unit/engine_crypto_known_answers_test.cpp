// SPDX-License-Identifier: Apache-2.0
// The engine's crypto seam against published known answers (FIPS 180-2,
// FIPS 197, SP 800-38A), so that a swapped backend is proved equal, and the
// pieces of the AES-256 security handler built on it.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "aes256_security.h"
#include "engine_crypto.h"

using vornex::Bytes;

namespace {

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST(EngineCrypto, ShaTwoKnownAnswers) {
    EXPECT_EQ(ToHex(vornex::Sha256(Text("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(ToHex(vornex::Sha384(Text("abc"))),
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
    EXPECT_EQ(ToHex(vornex::Sha512(Text("abc"))),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
              "454d4423643ce80e2a9ac94fa54ca49f");
}

TEST(EngineCrypto, AesKnownAnswers) {
    // FIPS 197 appendix C.3.
    const Bytes key256 = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    Bytes out(16);
    EXPECT_TRUE(vornex::Aes256EncryptBlock(key256.data(), plain.data(), out.data()));
    EXPECT_EQ(ToHex(out), "8ea2b7ca516745bfeafc49904b496089");

    // SP 800-38A F.2.1 (AES-128 CBC) and F.2.5 (AES-256 CBC), two blocks.
    const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes blocks = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const Bytes key128 = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    EXPECT_EQ(ToHex(vornex::Aes128CbcEncrypt(key128.data(), iv.data(), blocks)),
              "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    const Bytes key256b = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    EXPECT_EQ(ToHex(vornex::Aes256CbcEncrypt(key256b.data(), iv.data(), blocks)),
              "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d");
}

TEST(EngineCrypto, RandomBytesDiffer) {
    unsigned char a[32] = {}, b[32] = {};
    ASSERT_TRUE(vornex::RandomBytes(a, sizeof a));
    ASSERT_TRUE(vornex::RandomBytes(b, sizeof b));
    EXPECT_NE(Bytes(a, a + 32), Bytes(b, b + 32));
}

TEST(Aes256Security, TheUserEntryValidatesThePasswordAndUnwrapsTheKey) {
    vornex::Aes256Security s;
    ASSERT_TRUE(vornex::MakeAes256Security("pässwörd", &s));
    ASSERT_EQ(s.u.size(), 48u);
    ASSERT_EQ(s.o.size(), 48u);
    ASSERT_EQ(s.ue.size(), 32u);
    ASSERT_EQ(s.oe.size(), 32u);
    ASSERT_EQ(s.perms.size(), 16u);
    const Bytes pw = Text("pässwörd");
    // U = hash(password, validation salt) followed by both salts.
    EXPECT_EQ(vornex::HashRevision6(pw, s.u.data() + 32, Bytes()), Bytes(s.u.begin(), s.u.begin() + 32));
    EXPECT_NE(vornex::HashRevision6(Text("password"), s.u.data() + 32, Bytes()), Bytes(s.u.begin(), s.u.begin() + 32));
    // O is validated against U as well.
    EXPECT_EQ(vornex::HashRevision6(pw, s.o.data() + 32, s.u), Bytes(s.o.begin(), s.o.begin() + 32));
    // UE wraps the file key: encrypting the key again with the hash of the
    // key salt gives UE back.
    const unsigned char zero_iv[16] = {};
    const Bytes key(s.file_key, s.file_key + 32);
    EXPECT_EQ(vornex::Aes256CbcEncrypt(vornex::HashRevision6(pw, s.u.data() + 40, Bytes()).data(), zero_iv, key), s.ue);
}

TEST(Aes256Security, StreamsGetARandomVectorAndWholePaddedBlocks) {
    vornex::Aes256Security s;
    ASSERT_TRUE(vornex::MakeAes256Security("pw", &s));
    struct Case {
        size_t length, encrypted;
    };
    for (const Case c : {Case{0, 32}, Case{1, 32}, Case{15, 32}, Case{16, 48}, Case{100, 128}}) {
        const Bytes data(c.length, 0x41);
        Bytes a, b;
        ASSERT_TRUE(vornex::EncryptAesV3(s, data.data(), data.size(), &a));
        ASSERT_TRUE(vornex::EncryptAesV3(s, data.data(), data.size(), &b));
        EXPECT_EQ(a.size(), c.encrypted) << c.length;
        EXPECT_NE(a, b) << "the vector must be fresh each time";
    }
}

// Every form stores the vector, then the data with its padding encrypted in
// CBC under the file key from that vector; the in-place ones in the data's
// own buffer (the last one behind 16 bytes of room left for the vector).
TEST(Aes256Security, InPlaceAndCopyingEncryptionStoreTheSameForm) {
    vornex::Aes256Security s;
    ASSERT_TRUE(vornex::MakeAes256Security("pw", &s));
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 1000u, 65536u}) {
        Bytes data(length);
        for (size_t i = 0; i < length; ++i) data[i] = static_cast<unsigned char>(i * 31 + 7);
        Bytes copied, in_place = data, behind(16 + length, 0xEE);
        for (size_t i = 0; i < length; ++i) behind[16 + i] = data[i];
        ASSERT_TRUE(vornex::EncryptAesV3(s, data.data(), data.size(), &copied));
        ASSERT_TRUE(vornex::EncryptAesV3InPlace(s, &in_place));
        ASSERT_TRUE(vornex::EncryptAesV3Behind(s, &behind));
        EXPECT_FALSE(std::equal(behind.begin(), behind.begin() + 16, Bytes(16, 0xEE).begin()))
            << "the room must take a fresh vector";
        for (const Bytes* stored : {&copied, &in_place, &behind}) {
            ASSERT_EQ(stored->size(), 16 + (length / 16 + 1) * 16) << length;
            Bytes padded = data;
            padded.insert(padded.end(), 16 - length % 16, static_cast<unsigned char>(16 - length % 16));
            const Bytes body = vornex::Aes256CbcEncrypt(s.file_key, stored->data(), padded);
            EXPECT_TRUE(std::equal(body.begin(), body.end(), stored->begin() + 16)) << length;
        }
    }
}

TEST(Aes256Security, EncryptionBehindRoomRefusesDataWithoutRoom) {
    vornex::Aes256Security s;
    ASSERT_TRUE(vornex::MakeAes256Security("pw", &s));
    for (size_t length : {0u, 1u, 15u}) {
        Bytes data(length, 0x41);
        EXPECT_FALSE(vornex::EncryptAesV3Behind(s, &data)) << length;
    }
}

// The wipe must clear every byte of the buffer, whatever its length and
// alignment, and leave its neighbours alone.
TEST(EngineCrypto, WipeClearsExactlyTheBytesGiven) {
    for (size_t offset : {0u, 1u, 7u}) {
        for (size_t length : {0u, 1u, 31u, 4096u, 7001u}) {
            Bytes buffer(offset + length + 8, 0x5A);
            vornex::Wipe(buffer.data() + offset, length);
            for (size_t i = 0; i < buffer.size(); ++i) {
                const bool inside = i >= offset && i < offset + length;
                ASSERT_EQ(buffer[i], inside ? 0 : 0x5A) << offset << " " << length << " " << i;
            }
        }
    }
}

// Encryption in steps, as a page arrives: whatever the steps (none, one
// block, uneven runs of blocks, all but the tail), the stored form is the
// one-pass CBC of the padded data from the vector in front; and ranges that
// are not whole blocks, or a finish from beyond the data, are refused.
TEST(Aes256Security, EncryptionInStepsStoresWhatOnePassStores) {
    vornex::Aes256Security s;
    ASSERT_TRUE(vornex::MakeAes256Security("pw", &s));
    struct Case {
        size_t length;
        std::vector<size_t> steps;  // where each Part ends; Finish follows the last
    };
    const Case cases[] = {
        {0, {}},           {15, {}},          {16, {16}},          {17, {16}},
        {1000, {16, 992}}, {4097, {48, 4096}}, {65536, {65536}},   {70001, {16, 32, 65536, 69984, 70000}},
    };
    for (const Case& c : cases) {
        Bytes data(16 + c.length);
        for (size_t i = 0; i < c.length; ++i) data[16 + i] = static_cast<unsigned char>(i * 13 + 5);
        const Bytes plain(data.begin() + 16, data.end());
        ASSERT_TRUE(vornex::EncryptAesV3Begin(data.data()));
        const Bytes vector(data.begin(), data.begin() + 16);
        size_t done = 0;
        for (size_t to : c.steps) {
            ASSERT_TRUE(vornex::EncryptAesV3Part(s, data.data(), done, to)) << c.length << " to " << to;
            done = to;
        }
        ASSERT_TRUE(vornex::EncryptAesV3Finish(s, &data, done)) << c.length;
        Bytes padded = plain;
        padded.insert(padded.end(), 16 - c.length % 16, static_cast<unsigned char>(16 - c.length % 16));
        const Bytes body = vornex::Aes256CbcEncrypt(s.file_key, vector.data(), padded);
        ASSERT_EQ(data.size(), 16 + body.size()) << c.length;
        EXPECT_TRUE(std::equal(vector.begin(), vector.end(), data.begin())) << c.length;
        EXPECT_TRUE(std::equal(body.begin(), body.end(), data.begin() + 16)) << c.length;
    }
    Bytes data(16 + 64, 1);
    EXPECT_FALSE(vornex::EncryptAesV3Part(s, data.data(), 0, 15));
    EXPECT_FALSE(vornex::EncryptAesV3Part(s, data.data(), 8, 32));
    EXPECT_FALSE(vornex::EncryptAesV3Part(s, data.data(), 32, 16));
    EXPECT_FALSE(vornex::EncryptAesV3Finish(s, &data, 80));
    EXPECT_FALSE(vornex::EncryptAesV3Finish(s, &data, 8));
    Bytes short_data(15, 1);
    EXPECT_FALSE(vornex::EncryptAesV3Finish(s, &short_data, 0));
}
