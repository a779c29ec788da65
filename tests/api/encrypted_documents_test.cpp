// SPDX-License-Identifier: Apache-2.0
// Encrypted documents through the C interface: the frame byte for byte, and
// every stream decrypted with keys this test computes itself from the
// password and the /ID (MD5 and RC4 straight from a reference library,
// nettle or CryptoAPI, following the published revision-2 algorithms).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/reference_crypto.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

const std::string kPadding(
    "\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
    "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A",
    32);

std::string Md5(const std::string& bytes) { return ReferenceMd5(bytes); }

std::string Rc4(const std::string& key, const std::string& data) { return ReferenceRc4(key, data); }

std::string Hex(const std::string& bytes) {
    std::string hex;
    char pair[3];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    return hex;
}

std::string Unhex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// O, U and the file key of revision 2, owner password = user password.
struct ExpectedValues {
    std::string owner_hex, user_hex, file_key;
};

ExpectedValues Expected(const std::string& password, const std::string& id_hex) {
    const std::string padded = (password + kPadding).substr(0, 32);
    const std::string owner = Rc4(Md5(padded).substr(0, 5), padded);
    const std::string file_key = Md5(padded + owner + std::string("\xFC\xFF\xFF\xFF", 4) + Unhex(id_hex)).substr(0, 5);
    return {Hex(owner), Hex(Rc4(file_key, kPadding)), file_key};
}

std::string ObjectKey(const std::string& file_key, uint32_t object) {
    std::string input = file_key;
    input += static_cast<char>(object & 0xFF);
    input += static_cast<char>((object >> 8) & 0xFF);
    input += static_cast<char>((object >> 16) & 0xFF);
    input += std::string(2, '\0');
    return Md5(input).substr(0, 10);
}

// The /ID text of an encrypted document's trailer (first of the pair).
std::string TrailerId(const std::string& pdf) {
    const size_t at = pdf.find("/ID[<");
    if (at == std::string::npos) return "";
    return pdf.substr(at + 5, pdf.find('>', at) - at - 5);
}

// The raw bytes of object's stream, by its /Length.
std::string StreamOf(const std::string& pdf, uint32_t object) {
    const std::string head = "\n" + std::to_string(object) + " 0 obj\r\n";
    const size_t at = pdf.find(head);
    if (at == std::string::npos) return "";
    const size_t length_at = pdf.find("/Length ", at);
    const unsigned long length = std::stoul(pdf.substr(length_at + 8));
    const size_t data = pdf.find("stream\r\n", at) + 8;
    return pdf.substr(data, length);
}

size_t ObjectOffset(const std::string& pdf, uint32_t object) {
    const std::string head = std::to_string(object) + " 0 obj\r\n";
    if (pdf.compare(10, head.size(), head) == 0) return 10;
    const size_t at = pdf.find("\n" + head);
    return at == std::string::npos ? 0 : at + 1;
}

struct Page {
    std::string file;
    ImageInfo info;
};

// Writes an encrypted document; password may be null.
std::string WriteEncrypted(const std::string& name, const char* password, const std::vector<Page>& pages) {
    const std::string pdf = ScratchPath(name);
    EXPECT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    EXPECT_EQ(PellucidSetupId(PELLUCID_MODE_ENCRYPTED, password, nullptr, 1), 1);
    for (const Page& p : pages) EXPECT_EQ(PellucidFileWrite(p.file.c_str(), &p.info), 1) << p.file;
    EXPECT_EQ(PellucidClose(), 1);
    return ReadFile(pdf);
}

std::string TinyJpegFile(const std::string& name, size_t size) {
    std::string jpeg = TinyJpeg(240, 320, 3);
    // Filler bytes before EOI; the library copies the file unchanged.
    std::string filler;
    for (size_t i = 0; jpeg.size() + filler.size() < size; ++i) filler += static_cast<char>(i * 7 + 1);
    jpeg.insert(jpeg.size() - 2, filler);
    const std::string path = ScratchPath(name);
    WriteFile(path, jpeg);
    return path;
}

const ImageInfo kPageInfo{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};

}  // namespace

TEST(EncryptedDocument, OnePageFrameIsByteExact) {
    const std::string jpeg = TinyJpegFile("page.jpg", 100);
    const std::string pdf = WriteEncrypted("one.pdf", "secret", {{jpeg, kPageInfo}});

    // The header, then the page's image directly: no Info object.
    EXPECT_EQ(pdf.substr(0, 19), "%PDF-1.4\r\n4 0 obj\r\n");
    EXPECT_EQ(pdf.find("/Info"), std::string::npos);
    EXPECT_EQ(pdf.find("3 0 obj"), std::string::npos);

    const std::string id = TrailerId(pdf);
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    const ExpectedValues expected = Expected("secret", id);

    const std::string encrypt = "7 0 obj\r\n\t<<\r\n\t/Filter /Standard\r\n\t/V 1\r\n\t/R 2\r\n\t/P -4\r\n\t/O<" +
                                expected.owner_hex + ">\r\n\t/U<" + expected.user_hex + ">\r\n\t>>\r\nendobj\r\n";
    const size_t encrypt_at = pdf.find("7 0 obj\r\n");
    ASSERT_NE(encrypt_at, std::string::npos);
    EXPECT_EQ(pdf.substr(encrypt_at, encrypt.size()), encrypt);
    // The Encrypt dictionary comes after the pages and before the Pages object.
    EXPECT_EQ(pdf.compare(encrypt_at + encrypt.size(), 9, "2 0 obj\r\n"), 0);

    char line[32];
    std::string xref = "xref\r\n0 8\r\n0000000000 65535 f\r\n";
    for (uint32_t object : {1u, 2u}) {
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", ObjectOffset(pdf, object));
        xref += line;
    }
    xref += "0000000000 00000 f\r\n";  // object 3: no Info object in an encrypted document
    for (uint32_t object : {4u, 5u, 6u, 7u}) {
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", ObjectOffset(pdf, object));
        xref += line;
    }
    const size_t xref_at = pdf.find("xref\r\n");
    ASSERT_NE(xref_at, std::string::npos);
    const std::string trailer = "trailer\r\n<<\r\n    /Size 7\r\n    /Root 1 0 R\r\n    /Encrypt 7 0 R\r\n    /ID[<" +
                                id + "><" + id + ">]\r\n>>\r\nstartxref\r\n" + std::to_string(xref_at) +
                                "\r\n%%EOF\r\n";
    EXPECT_EQ(pdf.substr(xref_at), xref + trailer);
}

TEST(EncryptedDocument, EachStreamDecryptsWithItsOwnObjectKey) {
    const std::string first = TinyJpegFile("first.jpg", 300), second = TinyJpegFile("second.jpg", 500);
    const std::string pdf = WriteEncrypted("two.pdf", "pass word", {{first, kPageInfo}, {second, kPageInfo}});
    const std::string key = Expected("pass word", TrailerId(pdf)).file_key;
    const std::string body = "\tq\r\n\t172.80 0 0 230.40 0 0 cm\r\n\t/Im1 Do\r\n\tQ";

    struct Stream {
        uint32_t object;
        std::string plain;
    };
    const Stream streams[] = {
        {4, ReadFile(first)}, {5, body}, {7, ReadFile(second)}, {8, "\tq\r\n\t172.80 0 0 230.40 0 0 cm\r\n\t/Im2 Do\r\n\tQ"}};
    for (const Stream& s : streams) {
        const std::string raw = StreamOf(pdf, s.object);
        ASSERT_EQ(raw.size(), s.plain.size()) << "object " << s.object;
        EXPECT_NE(raw, s.plain) << "object " << s.object << " is encrypted";
        EXPECT_EQ(Rc4(ObjectKey(key, s.object), raw), s.plain) << "object " << s.object;
    }
    // The image and the content stream of one page use different keys.
    EXPECT_NE(ObjectKey(key, 4), ObjectKey(key, 5));
    EXPECT_NE(Rc4(ObjectKey(key, 4), StreamOf(pdf, 5)), body);
}

TEST(EncryptedDocument, AnImageLongerThanOneChunkIsOneKeyStream) {
    // 4096 fits one chunk, 4097 needs two; the larger sizes cross further
    // chunk boundaries.
    for (size_t size : {size_t{4096}, size_t{4097}, size_t{3 * 4096 + 1}, size_t{128 * 1024 + 1}}) {
        const std::string jpeg = TinyJpegFile("long.jpg", size);
        const std::string pdf = WriteEncrypted("long.pdf", "k", {{jpeg, kPageInfo}});
        const std::string raw = StreamOf(pdf, 4);
        ASSERT_EQ(raw.size(), size);
        EXPECT_EQ(Rc4(ObjectKey(Expected("k", TrailerId(pdf)).file_key, 4), raw), ReadFile(jpeg)) << size;
    }
}

TEST(EncryptedDocument, NullPasswordIsTheEmptyPassword) {
    const std::string jpeg = TinyJpegFile("page.jpg", 100);
    for (const char* password : {static_cast<const char*>(nullptr), ""}) {
        const std::string pdf = WriteEncrypted("empty.pdf", password, {{jpeg, kPageInfo}});
        const ExpectedValues expected = Expected("", TrailerId(pdf));
        EXPECT_NE(pdf.find("/O<" + expected.owner_hex + ">"), std::string::npos);
        EXPECT_NE(pdf.find("/U<" + expected.user_hex + ">"), std::string::npos);
    }
}

TEST(EncryptedDocument, OwnerValueDependsOnlyOnThePassword) {
    const std::string jpeg = TinyJpegFile("page.jpg", 100);
    const std::string a = WriteEncrypted("a.pdf", "same", {{jpeg, kPageInfo}});
    const std::string b = WriteEncrypted("b.pdf", "same", {{jpeg, kPageInfo}});
    ASSERT_NE(TrailerId(a), TrailerId(b)) << "every open has its own identifier";
    const std::string o_a = a.substr(a.find("/O<"), 68), o_b = b.substr(b.find("/O<"), 68);
    EXPECT_EQ(o_a, o_b);
    EXPECT_NE(a.substr(a.find("/U<"), 68), b.substr(b.find("/U<"), 68));
}

TEST(EncryptedDocument, PasswordLongerThan32BytesActsAsItsFirst32) {
    const std::string jpeg = TinyJpegFile("page.jpg", 100);
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    const std::string pdf = WriteEncrypted("forty.pdf", forty.c_str(), {{jpeg, kPageInfo}});
    const ExpectedValues expected = Expected(forty.substr(0, 32), TrailerId(pdf));
    EXPECT_NE(pdf.find("/O<" + expected.owner_hex + ">"), std::string::npos);
    EXPECT_NE(pdf.find("/U<" + expected.user_hex + ">"), std::string::npos);
    EXPECT_EQ(Rc4(ObjectKey(expected.file_key, 4), StreamOf(pdf, 4)), ReadFile(jpeg));
}

TEST(EncryptedDocument, CloseWithoutPagesWritesOnlyTheHeader) {
    const std::string pdf = ScratchPath("nopages.pdf");
    ASSERT_EQ(PellucidOpen(pdf.c_str()), 1);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_ENCRYPTED, "secret", nullptr, 1), 1);
    EXPECT_EQ(PellucidClose(), 0);
    EXPECT_EQ(ReadFile(pdf), "%PDF-1.4\r\n");
}

// A repeated set-up writes its header again and computes the values
// afresh, rather than appending a second O and U to the first.
TEST(EncryptedDocument, RepeatedSetupKeepsOneOwnerAndUserValue) {
    const std::string jpeg = TinyJpegFile("page.jpg", 100);
    const std::string path = ScratchPath("twice.pdf");
    ASSERT_EQ(PellucidOpen(path.c_str()), 1);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_ENCRYPTED, "first", nullptr, 1), 1);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_ENCRYPTED, "second", nullptr, 1), 1);
    ASSERT_EQ(PellucidFileWrite(jpeg.c_str(), &kPageInfo), 1);
    ASSERT_EQ(PellucidClose(), 1);
    const std::string pdf = ReadFile(path);
    EXPECT_EQ(pdf.substr(0, 20), "%PDF-1.4\r\n%PDF-1.4\r\n");
    const ExpectedValues expected = Expected("second", TrailerId(pdf));
    EXPECT_NE(pdf.find("\t/O<" + expected.owner_hex + ">\r\n"), std::string::npos);
    EXPECT_NE(pdf.find("\t/U<" + expected.user_hex + ">\r\n"), std::string::npos);
    EXPECT_EQ(Rc4(ObjectKey(expected.file_key, 4), StreamOf(pdf, 4)), ReadFile(jpeg));
}

// Two documents with one password, one page and one path, written back to
// back: each open's identifier is new, so the file keys differ and the two
// ciphertexts of the same bytes are unrelated.
TEST(EncryptedDocument, OnePasswordTwiceGivesTwoKeys) {
    const std::string jpeg = TinyJpegFile("page.jpg", 400);
    const std::string a = WriteEncrypted("again.pdf", "one password", {{jpeg, kPageInfo}});
    const std::string b = WriteEncrypted("again.pdf", "one password", {{jpeg, kPageInfo}});
    ASSERT_NE(TrailerId(a), TrailerId(b));
    const std::string key_a = Expected("one password", TrailerId(a)).file_key;
    const std::string key_b = Expected("one password", TrailerId(b)).file_key;
    EXPECT_NE(key_a, key_b);
    const std::string raw_a = StreamOf(a, 4), raw_b = StreamOf(b, 4);
    ASSERT_EQ(raw_a.size(), raw_b.size());
    // Equal plaintexts: equal ciphertexts would mean one key stream.
    EXPECT_NE(raw_a, raw_b);
    EXPECT_EQ(Rc4(ObjectKey(key_a, 4), raw_a), ReadFile(jpeg));
    EXPECT_EQ(Rc4(ObjectKey(key_b, 4), raw_b), ReadFile(jpeg));

    // Back to back, many opens fall on one millisecond; none may share an
    // identifier.
    std::set<std::string> ids;
    for (int i = 0; i < 300; ++i) ids.insert(TrailerId(WriteEncrypted("again.pdf", "one password", {{jpeg, kPageInfo}})));
    EXPECT_EQ(ids.size(), 300u);
}
