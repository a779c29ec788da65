// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "security/document_identifier.h"
#include "support/reference_crypto.h"

using namespace pellucid;

// Both calls get the same path, so the difference between the two identifiers has to come from the
// facts gathered at each call.
TEST(DocumentIdentifier, ThirtyTwoLowerCaseHexDigitsThatDifferFromOpenToOpen) {
    std::string first, second;
    ASSERT_TRUE(BuildDocumentIdentifier(&first, "/tmp/scan.pdf"));
    // Opens a moment apart: the system time and the tick count move.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(BuildDocumentIdentifier(&second, "/tmp/scan.pdf"));
    for (const std::string& id : {first, second}) {
        ASSERT_EQ(id.size(), 32u);
        // npos means that no character outside the lower-case hex digits was found, so an
        // upper-case digit fails as well.
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    }
    EXPECT_NE(first, second);
}

namespace {

// Facts chosen so that every field has bytes of its own to show where it
// lands and in which byte order.
platform::IdentifierFacts FixedFacts() {
    platform::IdentifierFacts f;
    f.user = "ann";
    f.host = "scan-7";
    // The order is year, month, weekday, day, hour, minute, second, milliseconds. The weekday
    // stands before the day: 4 is Thursday, for 24 December 2026.
    f.time = {2026, 12, 4, 24, 6, 35, 59, 987};
    f.ticks = 0x01020304u;
    f.processor.architecture = 9;
    f.processor.reserved = 0xA1B2;
    f.processor.page_size = 4096;
    f.processor.lowest_address = 0x00010000u;
    f.processor.highest_address = 0x7FFEFFFFu;
    f.processor.active_mask = 0x0000FFFFu;
    f.processor.processor_count = 16;
    f.processor.processor_type = 8664;
    f.processor.allocation_granularity = 65536;
    f.processor.level = 6;
    f.processor.revision = 0x1234;
    // No byte value repeats within or between the three disk sizes, so a swapped field or a wrong
    // byte order shows up in the comparison.
    f.disk.free_to_caller = 0x0102030405060708ull;
    f.disk.total = 0x1112131415161718ull;
    f.disk.total_free = 0x2122232425262728ull;
    // Fills the 16 bytes with F0 to FF in rising order, so a shifted or reversed copy would be
    // noticed.
    for (int i = 0; i < 16; ++i) f.random[i] = static_cast<unsigned char>(0xF0 + i);
    return f;
}

// Builds the string byte by byte because the layout is full of zeros, which would cut short a
// string made from a plain literal.
std::string Bytes(std::initializer_list<unsigned> values) {
    std::string s;
    for (unsigned v : values) s.push_back(static_cast<char>(v));
    return s;
}

}  // namespace

TEST(DocumentIdentifier, DigestInputLaysOutTheFactsByteForByte) {
    const std::vector<unsigned char> input = IdentifierDigestInput("C:\\out\\a.pdf", FixedFacts());
    // The texts follow one another with no separator, terminator or length, and the numbers after
    // them are little-endian: the year 2026 is 0x07EA and is written EA 07, and 987 milliseconds
    // are 0x03DB, written DB 03.
    const std::string expected = std::string("C:\\out\\a.pdf") + "Pellucid" + "ann" + "scan-7" +
                                 // UTC time: year, month, weekday, day, hour, minute, second, ms
                                 Bytes({0xEA, 0x07, 12, 0, 4, 0, 24, 0, 6, 0, 35, 0, 59, 0, 0xDB, 0x03}) +
                                 Bytes({0x04, 0x03, 0x02, 0x01}) +              // tick count
                                 Bytes({9, 0, 0xB2, 0xA1}) +                    // architecture, reserved
                                 Bytes({0x00, 0x10, 0, 0}) +                    // page size
                                 Bytes({0x00, 0x00, 0x01, 0x00}) +              // lowest address
                                 Bytes({0xFF, 0xFF, 0xFE, 0x7F}) +              // highest address
                                 Bytes({0xFF, 0xFF, 0x00, 0x00}) +              // active mask
                                 Bytes({16, 0, 0, 0}) +                         // processor count
                                 Bytes({0xD8, 0x21, 0, 0}) +                    // processor type 8664
                                 Bytes({0x00, 0x00, 0x01, 0x00}) +              // allocation granularity
                                 Bytes({6, 0, 0x34, 0x12}) +                    // level, revision
                                 Bytes({8, 7, 6, 5, 4, 3, 2, 1}) +              // free to caller
                                 Bytes({0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11}) +  // total
                                 Bytes({0x28, 0x27, 0x26, 0x25, 0x24, 0x23, 0x22, 0x21}) +  // total free
                                 Bytes({0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,     // random
                                        0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF});
    // Compared before the digest is, so that a layout error is reported as such and not as two
    // unlike hashes.
    ASSERT_EQ(std::string(input.begin(), input.end()), expected);
    // The terms add up to 125 bytes. The 28 covers seven processor fields of 4 bytes, from page
    // size to allocation granularity, and the 24 covers three disk sizes of 8.
    ASSERT_EQ(expected.size(), 12u + 8 + 3 + 6 + 16 + 4 + 4 + 28 + 4 + 24 + 16);

    std::string id;
    ASSERT_TRUE(IdentifierFromFacts(&id, "C:\\out\\a.pdf", FixedFacts()));
    std::string hex;
    // The expected identifier comes from the reference MD5 and a hex conversion done here,
    // independent of the library's own routines. The high half of each byte goes first, so 0xD4
    // becomes "d4".
    for (unsigned char c : pellucid_test::ReferenceMd5(expected)) {
        static const char kDigits[] = "0123456789abcdef";
        hex.push_back(kDigits[c >> 4]);
        hex.push_back(kDigits[c & 15]);
    }
    EXPECT_EQ(id, hex);
}

TEST(DocumentIdentifier, EveryFactChangesTheIdentifier) {
    std::string base;
    ASSERT_TRUE(IdentifierFromFacts(&base, "a.pdf", FixedFacts()));
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*change)(platform::IdentifierFacts*);
    };
    // The changes are small on purpose of coverage: one step in a number, one bit in the last
    // random byte (FF becomes FE), or a host emptied so that the input gets 6 bytes shorter.
    const Case cases[] = {
        {"user", [](platform::IdentifierFacts* f) { f->user = "bob"; }},
        {"host", [](platform::IdentifierFacts* f) { f->host.clear(); }},
        {"milliseconds", [](platform::IdentifierFacts* f) { f->time.milliseconds++; }},
        {"ticks", [](platform::IdentifierFacts* f) { f->ticks++; }},
        {"revision", [](platform::IdentifierFacts* f) { f->processor.revision++; }},
        {"total free", [](platform::IdentifierFacts* f) { f->disk.total_free++; }},
        {"random", [](platform::IdentifierFacts* f) { f->random[15] ^= 1; }},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh facts, so exactly one field differs from the base and a
        // failure names the field that was left out.
        platform::IdentifierFacts facts = FixedFacts();
        c.change(&facts);
        std::string id;
        ASSERT_TRUE(IdentifierFromFacts(&id, "a.pdf", facts));
        EXPECT_NE(id, base) << c.name;
    }
    // The path is not one of the facts, so it is varied separately, with the facts held the same.
    std::string renamed;
    ASSERT_TRUE(IdentifierFromFacts(&renamed, "b.pdf", FixedFacts()));
    EXPECT_NE(renamed, base);
}

// Opens at one path within one moment share every machine fact; the random
// bytes alone keep their identifiers (and the file keys built on them)
// apart.
TEST(DocumentIdentifier, TenThousandOpensGiveTenThousandIdentifiers) {
    // A set keeps equal strings once, so its size reaches 10000 only if no two identifiers were
    // the same.
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i) {
        std::string id;
        ASSERT_TRUE(BuildDocumentIdentifier(&id, "/tmp/same.pdf"));
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 10000u);
}
