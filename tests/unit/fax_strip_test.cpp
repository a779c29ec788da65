// SPDX-License-Identifier: Apache-2.0
// The fax TIFF locator over TIFF files built tag by tag, and the bit-order
// reversal.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "image/fax_strip.h"
#include "image/file_byte_source.h"
#include "platform/owned_file.h"
#include "support/memory_source.h"
#include "support/tiff_builder.h"

using namespace pellucid;
using namespace pellucid_test;

namespace {

// What one call of the locator gave: its verdict, the strip it described and, for a refusal, the
// reason with its details.
struct Located {
    bool accepted;
    FaxStripInfo info;
    FaxRefusal why;
};

Located Locate(const std::string& bytes) {
    MemorySource source(bytes);
    // Builds the record from the types' own start values. This matters because the locator leaves
    // a field alone when its tag is absent, so the natural_bit_order of 1 expected for a layout
    // without FillOrder comes from here.
    Located r{};
    r.accepted = LocateFaxStrip(source, &r.info, &r.why);
    return r;
}

// One row: a change to the accepted layout and what the locator answers.
struct LocatorCase {
    // Printed with each failed check, since all rows run inside a single test.
    const char* name;
    std::function<void(TiffLayout*)> change;
    FaxRefusalReason reason;     // kNone: accepted
    uint32_t natural_bit_order;  // when accepted
    // 1 in the rows that set T4Options to 0; with T4Options 4, or without the tag, it stays 0.
    uint32_t byte_align;
};

// The value is 32 bits wide although a SHORT fills only the first two bytes of a little-endian
// value field. A row can therefore set the other two: 0x00010003 is a 3 followed by padding that
// is not zero.
TiffEntry Short(uint16_t tag, uint32_t value) { return {tag, kTiffShort, 1, value}; }
TiffEntry Long(uint16_t tag, uint32_t value) { return {tag, kTiffLong, 1, value}; }
// The entry is captured by value because the returned function runs later, when the test walks the
// table and the argument is long gone. It serves both for tags the accepted layout has and for
// ones it lacks, such as 266.
auto Set(TiffEntry e) {
    return [e](TiffLayout* t) { SetEntry(t, e); };
}
auto Remove(uint16_t tag) {
    return [tag](TiffLayout* t) { RemoveEntry(t, tag); };
}

constexpr auto kAccepted = FaxRefusalReason::kNone;
// A known tag with a type, count or value that the locator does not take; kMissing instead stands
// for a required tag that is not in the directory at all.
constexpr auto kBadEntry = FaxRefusalReason::kBadEntry;
constexpr auto kMissing = FaxRefusalReason::kMissingTags;

// Each row starts from AcceptedFaxLayout, and the last two numbers of a refused row are not
// compared. In the strip rows 8 + 8 + 2 + 12 * 12 + 4 is 166: eight bytes at 158 stop at 166 and
// are taken, at 159 they stop at 167 and are refused. A length of 0xFFFFFFFF from offset 8 would
// come to 7 in 32-bit arithmetic, so a bounds check that adds the two that way would let it
// through.
const LocatorCase kCases[] = {
    {"as built", [](TiffLayout*) {}, kAccepted, 1, 0},
    // NewSubfileType
    {"subfile 0", Set(Long(254, 0)), kAccepted, 1, 0},
    {"subfile page of several (2)", Set(Long(254, 2)), kAccepted, 1, 0},
    {"subfile 3 has the page bit", Set(Long(254, 3)), kAccepted, 1, 0},
    {"subfile reduced resolution (1)", Set(Long(254, 1)), kBadEntry, 0, 0},
    {"subfile transparency mask (4)", Set(Long(254, 4)), kBadEntry, 0, 0},
    {"subfile as SHORT", Set(Short(254, 0)), kBadEntry, 0, 0},
    // width, length, rows per strip: SHORT or LONG, any value
    {"width LONG", Set(Long(256, 1728)), kAccepted, 1, 0},
    {"width RATIONAL", Set({256, kTiffRational, 1, 16}), kBadEntry, 0, 0},
    {"width count 2", Set({256, kTiffShort, 2, 16}), kBadEntry, 0, 0},
    {"length LONG", Set(Long(257, 4)), kAccepted, 1, 0},
    {"length as BYTE", Set({257, 1, 1, 4}), kBadEntry, 0, 0},
    {"rows per strip SHORT", Set(Short(278, 4)), kAccepted, 1, 0},
    {"rows per strip count 0", Set({278, kTiffLong, 0, 4}), kBadEntry, 0, 0},
    // BitsPerSample, Orientation, SamplesPerPixel, PlanarConfiguration
    {"bits per sample 2", Set(Short(258, 2)), kBadEntry, 0, 0},
    {"bits per sample LONG", Set(Long(258, 1)), kBadEntry, 0, 0},
    {"orientation 1", Set(Short(274, 1)), kAccepted, 1, 0},
    {"orientation 2", Set(Short(274, 2)), kBadEntry, 0, 0},
    {"samples per pixel 3", Set(Short(277, 3)), kBadEntry, 0, 0},
    {"planar 1", Set(Short(284, 1)), kAccepted, 1, 0},
    {"planar 2", Set(Short(284, 2)), kBadEntry, 0, 0},
    // Compression and PhotometricInterpretation
    {"compression 4 (Group 4)", Set(Short(259, 4)), kBadEntry, 0, 0},
    {"compression 2 (modified Huffman)", Set(Short(259, 2)), kBadEntry, 0, 0},
    {"compression LONG", Set(Long(259, 3)), kBadEntry, 0, 0},
    {"compression with padding bytes set", Set(Short(259, 0x00010003)), kBadEntry, 0, 0},
    {"photometric 1 (black is zero)", Set(Short(262, 1)), kBadEntry, 0, 0},
    // FillOrder
    {"fill order 1", Set(Short(266, 1)), kAccepted, 1, 0},
    {"fill order 2", Set(Short(266, 2)), kAccepted, 0, 0},
    {"fill order 3", Set(Short(266, 3)), kBadEntry, 0, 0},
    {"fill order LONG", Set(Long(266, 2)), kBadEntry, 0, 0},
    // strips
    {"strip offsets SHORT", Set(Short(273, kTinyStripOffset)), kAccepted, 1, 0},
    {"strip offsets count 2", Set({273, kTiffLong, 2, kTinyStripOffset}), kBadEntry, 0, 0},
    {"strip byte counts count 2", Set({279, kTiffLong, 2, 8}), kBadEntry, 0, 0},
    // resolutions
    {"x resolution SHORT", Set(Short(282, 200)), kBadEntry, 0, 0},
    {"y resolution count 2", Set({283, kTiffRational, 2, 0}), kBadEntry, 0, 0},
    {"unit absent", Remove(296), kAccepted, 1, 0},
    {"unit 3 (centimetre)", Set(Short(296, 3)), kBadEntry, 0, 0},
    {"unit 1 (none)", Set(Short(296, 1)), kBadEntry, 0, 0},
    // T4Options
    {"T4Options 0", Set(Long(292, 0)), kAccepted, 1, 1},
    {"T4Options 4 (fill bits)", Set(Long(292, 4)), kAccepted, 1, 0},
    {"T4Options 1 (two-dimensional)", Set(Long(292, 1)), kBadEntry, 0, 0},
    {"T4Options 2 (uncompressed mode)", Set(Long(292, 2)), kBadEntry, 0, 0},
    {"T4Options 5", Set(Long(292, 5)), kBadEntry, 0, 0},
    {"T4Options SHORT", Set(Short(292, 4)), kBadEntry, 0, 0},
    {"fill order 2 and T4Options 0", [](TiffLayout* t) { SetEntry(t, Short(266, 2)); SetEntry(t, Long(292, 0)); },
     kAccepted, 0, 1},
    // PageNumber
    {"page number 0 of 0", Set({297, kTiffShort, 2, 0}), kAccepted, 1, 0},
    {"page number 0 of 1", Set({297, kTiffShort, 2, 0x00010000}), kBadEntry, 0, 0},
    {"page number count 1", Set({297, kTiffShort, 1, 0}), kBadEntry, 0, 0},
    // tags the locator does not know change nothing, wherever they are
    {"unknown tags first and last",
     [](TiffLayout* t) {
         // Put in front of smaller tag numbers, with a value offset far past the end of the file:
         // the entry must be passed over without following the offset or relying on ascending
         // tags.
         t->entries.insert(t->entries.begin(), {269, 2, 100, 0x7FFFFFFF});
         t->entries.push_back({305, 2, 7, 12345});
         // The largest tag, type, count and value at once. A size worked out from this count would
         // not fit 32 bits, so an unknown entry has to be skipped before its type or count is
         // used.
         t->entries.push_back({0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
     },
     kAccepted, 1, 0},
    {"unknown tag between known ones",
     [](TiffLayout* t) { t->entries.insert(t->entries.begin() + 5, {306, 2, 20, 4}); }, kAccepted, 1, 0},
    // required tags
    {"no width", Remove(256), kMissing, 0, 0},
    {"no length", Remove(257), kMissing, 0, 0},
    {"no compression", Remove(259), kMissing, 0, 0},
    {"no photometric", Remove(262), kMissing, 0, 0},
    {"no strip offsets", Remove(273), kMissing, 0, 0},
    {"no rows per strip", Remove(278), kMissing, 0, 0},
    {"no strip byte counts", Remove(279), kMissing, 0, 0},
    {"no x resolution", Remove(282), kMissing, 0, 0},
    {"no y resolution", Remove(283), kMissing, 0, 0},
    {"entry count 0", [](TiffLayout* t) { t->entries.clear(); }, kMissing, 0, 0},
    {"optional tags absent", [](TiffLayout* t) { RemoveEntry(t, 258); RemoveEntry(t, 277); RemoveEntry(t, 296); },
     kAccepted, 1, 0},
    // the file's frame
    {"second directory", [](TiffLayout* t) { t->next_directory = 8; }, FaxRefusalReason::kSeveralPages, 0, 0},
    {"big-endian", [](TiffLayout* t) { t->mark = "MM"; }, FaxRefusalReason::kBadMagic, 0, 0},
    {"magic 43 (BigTIFF)", [](TiffLayout* t) { t->magic = 43; }, FaxRefusalReason::kBadMagic, 0, 0},
    {"byte-order mark not checked", [](TiffLayout* t) { t->mark = "XY"; }, kAccepted, 1, 0},
    {"directory offset 0x7FFFFFFF",
     [](TiffLayout* t) { t->directory_offset_set = true; t->directory_offset = 0x7FFFFFFF; },
     FaxRefusalReason::kDirectoryOffset, 0, 0},
    {"directory offset 0xFFFFFFFF",
     [](TiffLayout* t) { t->directory_offset_set = true; t->directory_offset = 0xFFFFFFFF; },
     FaxRefusalReason::kDirectoryOffset, 0, 0},
    {"directory past the end",
     [](TiffLayout* t) { t->directory_offset_set = true; t->directory_offset = 0x7FFFFFFE; },
     FaxRefusalReason::kTruncated, 0, 0},
    // the strip must lie inside the file
    // a strip of no bytes would make a page that draws nothing
    {"strip of 0 bytes", Set(Long(279, 0)), FaxRefusalReason::kEmptyStrip, 0, 0},
    {"strip of 0 bytes at offset 0", [](TiffLayout* t) { SetEntry(t, Long(273, 0)); SetEntry(t, Long(279, 0)); },
     FaxRefusalReason::kEmptyStrip, 0, 0},
    {"strip up to a byte before the end", Set(Long(273, 8 + 8 + 2 + 12 * 12 + 4 - 8)), kAccepted, 1, 0},
    {"strip one byte past the end", Set(Long(273, 8 + 8 + 2 + 12 * 12 + 4 - 7)), FaxRefusalReason::kStripOutsideFile,
     0, 0},
    {"strip offset far past the end", Set(Long(273, 0x7FFFFFF0)), FaxRefusalReason::kStripOutsideFile, 0, 0},
    {"strip length wraps around", Set(Long(279, 0xFFFFFFFF)), FaxRefusalReason::kStripOutsideFile, 0, 0},
    {"strip length larger than the file", Set(Long(279, 0x10000000)), FaxRefusalReason::kStripOutsideFile, 0, 0},
};

}  // namespace

TEST(FaxStripLocator, AnswersEachCaseOfTheTagTable) {
    for (const LocatorCase& c : kCases) {
        // Rebuilt for every row, because the change edits the layout in place and would otherwise
        // pile up from row to row.
        TiffLayout layout = AcceptedFaxLayout();
        c.change(&layout);
        const Located r = Locate(BuildTiff(layout));
        EXPECT_EQ(r.accepted, c.reason == kAccepted) << c.name;
        EXPECT_EQ(r.why.reason, c.reason) << c.name;
        // The two fields mean something only if the file was accepted and should have been; a
        // wrong verdict has already been reported above, and the zeros of a refused row would only
        // add noise.
        if (r.accepted && c.reason == kAccepted) {
            EXPECT_EQ(r.info.natural_bit_order, c.natural_bit_order) << c.name;
            EXPECT_EQ(r.info.byte_align, c.byte_align) << c.name;
        }
    }
}

TEST(FaxStripLocator, KeepsTheStripOffsetAndLength) {
    TiffLayout layout = AcceptedFaxLayout();
    // The strip is 100 bytes long, but the tags name 60 bytes from offset 20. That range lies
    // inside the file and differs from where the strip really sits, so the answer can only have
    // come from the tags.
    layout.strip = std::string(100, '\x55');
    SetEntry(&layout, Long(279, 60));
    SetEntry(&layout, Short(273, 20));
    const Located r = Locate(BuildTiff(layout));
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(r.info.strip_offset, 20u);
    EXPECT_EQ(r.info.strip_length, 60u);
}

TEST(FaxStripLocator, NamesTheRefusedEntryAndTheMissingTags) {
    TiffLayout layout = AcceptedFaxLayout();
    // A count of 3 is the one thing wrong, since LONG is a type taken for strip offsets; the
    // refusal must report the entry as it was found in the file.
    SetEntry(&layout, {273, kTiffLong, 3, 8});
    Located r = Locate(BuildTiff(layout));
    EXPECT_EQ(r.why.tag, 273);
    EXPECT_EQ(r.why.type, kTiffLong);
    EXPECT_EQ(r.why.count, 3u);

    // Starts afresh, so the bad entry from above cannot be refused before the missing tags are
    // noticed.
    layout = AcceptedFaxLayout();
    RemoveEntry(&layout, 282);
    RemoveEntry(&layout, 259);
    r = Locate(BuildTiff(layout));
    // Both flags must be set in one answer: the locator gathers all the absent tags instead of
    // stopping at the first.
    EXPECT_EQ(r.why.missing_tags, uint32_t{kFaxXResolution | kFaxCompression});
}

// Every cut of an accepted file is refused by a failed read, never accepted
// from bytes that are not there.
TEST(FaxStripLocator, RefusesEveryTruncationOfAnAcceptedFile) {
    const std::string whole = BuildTiff(AcceptedFaxLayout());
    ASSERT_TRUE(Locate(whole).accepted);
    // Starts with an empty file and goes up to one byte short of the whole, so the cuts fall in
    // the header, the strip and the directory in turn.
    for (size_t size = 0; size < whole.size(); ++size) {
        const Located r = Locate(whole.substr(0, size));
        EXPECT_FALSE(r.accepted) << size;
        // Cuts before the directory's end are failed reads; a cut in the
        // strip alone cannot happen here, since the strip comes first.
        EXPECT_EQ(r.why.reason, FaxRefusalReason::kTruncated) << size;
    }
}

TEST(FaxStripLocator, ADirectoryClaimingTheLargestEntryCountIsRefusedByItsLength) {
    TiffLayout layout = AcceptedFaxLayout();
    std::string bytes = BuildTiff(layout);
    // The directory follows directly after the strip and opens with its two-byte entry count.
    const size_t count_at = kTinyStripOffset + layout.strip.size();
    // The count becomes 65535; at 12 bytes an entry the directory would need 786420 bytes, far
    // more than the file has.
    bytes[count_at] = '\xFF';
    bytes[count_at + 1] = '\xFF';
    EXPECT_EQ(Locate(bytes).why.reason, FaxRefusalReason::kTruncated);
}

TEST(FaxStripLocator, OverlaysOnlyTheFieldsWhoseTagsItMeets) {
    TiffLayout layout = AcceptedFaxLayout();
    MemorySource source(BuildTiff(layout));
    // Values other than the usual start, so that a field the locator
    // should leave alone shows when it is written.
    FaxStripInfo info{};
    info.natural_bit_order = 0;
    info.byte_align = 1;
    // Called without the third argument, so a caller that does not need the reason for a refusal
    // can leave it out.
    ASSERT_TRUE(LocateFaxStrip(source, &info));
    EXPECT_EQ(info.natural_bit_order, 0u);  // no FillOrder
    EXPECT_EQ(info.byte_align, 1u);         // no T4Options
    // The strip's place and length come from required tags, so an accepted file overwrites them
    // whatever they held before.
    EXPECT_EQ(info.strip_offset, kTinyStripOffset);
    EXPECT_EQ(info.strip_length, 8u);
}

TEST(ReverseBitOrder, MirrorsTheBitsOfEachByte) {
    unsigned char bytes[] = {0x01, 0x03, 0xF0, 0x00, 0xFF, 0x80, 0x5A, 0x12};
    // 0x12 is 00010010 and reads 01001000, or 0x48, backwards; 0x5A is 01011010, the same in both
    // directions, and so must stay as it is.
    const unsigned char reversed[] = {0x80, 0xC0, 0x0F, 0x00, 0xFF, 0x01, 0x5A, 0x48};
    ReverseBitOrder(bytes, sizeof bytes);
    EXPECT_EQ(0, std::memcmp(bytes, reversed, sizeof bytes));
}

TEST(ReverseBitOrder, TwiceGivesEveryByteBack) {
    unsigned char all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
    ReverseBitOrder(all, sizeof all);
    // This check keeps the test honest: a function that changed nothing would also give every byte
    // back after two calls, but it fails here at 1, whose top bit must now be set.
    for (int i = 0; i < 256; ++i) {
        // bit 7 of the reversed byte is bit 0 of the original
        EXPECT_EQ((all[i] >> 7) & 1, i & 1) << i;
    }
    // Mirroring is its own inverse, so the same call serves to go from either bit order to the
    // other.
    ReverseBitOrder(all, sizeof all);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(all[i], i);
}

TEST(ReverseBitOrder, LengthZeroChangesNothing) {
    // 0x01 would become 0x80 if the byte were touched in spite of the length.
    unsigned char byte = 0x01;
    ReverseBitOrder(&byte, 0);
    EXPECT_EQ(byte, 0x01);
}

namespace {

// Strip bytes from a string of bits, most significant first, the last byte
// filled with zeros.
std::string Bits(const std::string& bits) {
    // Rounded up to whole bytes: the 12 bits of one EOL take (12 + 7) / 8 = 2 bytes.
    std::string bytes((bits.size() + 7) / 8, '\0');
    // Bit i goes to byte i / 8, counted from the top. The 1 that ends an EOL is bit 11, so it
    // lands in byte 1 under the mask 0x80 >> 3 = 0x10, and the code is stored as 00 10.
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') bytes[i / 8] = static_cast<char>(bytes[i / 8] | 0x80 >> (i % 8));
    return bytes;
}

// Eleven zeros and a 1. The scan measures an EOL from the first of the last eleven zeros before
// the 1, so longer runs of zeros count as fill in front of it.
const std::string kEol = "000000000001";

// Scans a strip that makes up the whole source. With missing above 0 the source loses that many
// bytes at its end while strip_length still claims them, which makes the read fail.
FaxEolAlignment Scan(const std::string& strip, bool reversed = false, size_t missing = 0) {
    MemorySource source(strip.substr(0, strip.size() - missing));
    FaxStripInfo info;
    info.strip_offset = 0;
    info.strip_length = static_cast<uint32_t>(strip.size());
    // 0 tells the scan that the bits of each byte are mirrored, as FillOrder 2 stores them.
    info.natural_bit_order = reversed ? 0 : 1;
    return ScanFaxEols(source, info);
}

}  // namespace

// The start of the code decides, not its end: after 1011 an EOL runs from bit 4 to bit 15 and ends
// with its byte, yet counts as off. One stray code is enough: in the last case they start at bits
// 0, 16 and 31, and the 31 settles it. A strip without any EOL counts as on its boundaries.
TEST(FaxEolScan, FindsWhereEveryEolCodeStarts) {
    struct Case {
        const char* what;
        std::string bits;
        FaxEolAlignment expected;
    };
    constexpr auto kOn = FaxEolAlignment::kOnByteBoundaries, kOff = FaxEolAlignment::kOffByteBoundaries;
    const Case cases[] = {
        {"no EOL code", "1011011101011111" "0000000000" "1", kOn},  // ten zeros are not an EOL
        {"EOL at the start", kEol + "1011", kOn},
        {"EOLs at bytes 0 and 2", kEol + "1011" + kEol, kOn},
        {"an EOL in the middle of a byte", "1011" + kEol, kOff},
        {"fill ending the EOL on a byte (T4Options 4)", "1011" + kEol + "0000", kOff},
        {"fill that starts the EOL on a byte", "1011" "0000" + kEol, kOn},
        {"long fill before an aligned EOL", "1011" "0000" "00000000" "00000000" + kEol, kOn},
        {"second EOL off its byte", kEol + "1011" + kEol + "110" + kEol, kOff},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scan(Bits(c.bits)), c.expected) << c.what;
        std::string reversed = Bits(c.bits);
        // Mirrors each byte but keeps the byte order, so the second scan must find the codes at
        // the same places once it is told of the mirrored bits.
        ReverseBitOrder(reinterpret_cast<unsigned char*>(reversed.data()), reversed.size());
        EXPECT_EQ(Scan(reversed, true), c.expected) << c.what << ", FillOrder 2";
    }
}

TEST(FaxEolScan, AZeroRunAcrossReadChunksStillCounts) {
    // The scan reads 16 KiB at a time; an EOL's zeros may start in one chunk
    // and its 1 lie in the next.
    for (int shift : {0, 2}) {  // off a byte, then on one
        // With shift 0 this is 131067 bits, five short of the 16384-byte chunk, so the run of
        // zeros is still open when the first chunk ends.
        std::string bits(16384 * 8 - 5 + shift, '0');
        bits[0] = '1';
        bits += "0000001";  // the 1 at bit 16384 * 8 + 1 + shift
        // The code starts 12 bits before the end of the string: at 131074 - 12 = 131062 for shift
        // 0, which leaves 6 when divided by 8, and at 131064 for shift 2, which is a whole number
        // of bytes.
        const FaxEolAlignment expected =
            (bits.size() - 12) % 8 == 0 ? FaxEolAlignment::kOnByteBoundaries : FaxEolAlignment::kOffByteBoundaries;
        EXPECT_EQ(Scan(Bits(bits)), expected) << shift;
    }
}

TEST(FaxEolScan, AStripThatCannotBeReadIsAFailure) {
    // The 28 bits fill 4 bytes, of which 3 are present. The aligned EOL at the start can be seen
    // in them, but the answer must be the failure and not a verdict on part of the strip.
    EXPECT_EQ(Scan(Bits(kEol + "1011" + kEol), false, 1), FaxEolAlignment::kReadFailed);
}


namespace {

// The library's window over a file, told its size or left to find the end,
// answers every read as the bytes in memory do: inside a window, across its
// end, beyond it, and at and past the end of the file.
TEST(FileByteSource, SizedOrNotAnswersAsTheBytesInMemoryDo) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    // The sizes lie on both sides of 4096, as do several of the reads below, so that ends of the
    // file and of a window fall together, just miss each other or lie far apart.
    for (const uint32_t size : {0u, 5u, 4095u, 4096u, 4097u, 10000u}) {
        std::string bytes(size, '\0');
        // i * 37 alone repeats every 256 bytes; the slow i / 97 term breaks that up. Byte 4096 is
        // 42 where byte 0 is 0, so data taken from the wrong window does not pass for the right
        // one.
        for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 37u + i / 97u) & 0xFF);
        const std::string path = (dir / ("pellucid-window-" + std::to_string(size) + ".bin")).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is opened for reading.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        MemorySource memory(bytes);
        for (const bool sized : {false, true}) {
            platform::OwnedFile file(platform::OpenForRead(path.c_str()));
            ASSERT_TRUE(file.IsOpen());
            FileByteSource window = sized ? FileByteSource(file.get(), size) : FileByteSource(file.get());
            // For the empty file size - 1 and size - 2 wrap to offsets just below 4 GiB, and
            // 0xFFFFFFF0 + 16 wraps to 0; such reads must be refused, not taken as reads near the
            // start.
            const struct {
                uint32_t offset, length;
            } reads[] = {{0, 4},        {0, 0},        {size / 2, 8}, {4092, 4},     {4092, 8},     {4096, 12},
                         {size, 0},     {size, 1},     {size - 1, 1}, {size - 2, 4}, {0, size},     {0, size + 1},
                         {8000, 5000},  {1, 4096},     {0xFFFFFFF0u, 16}};
            // All the reads go through the same window object, forwards and backwards, so a window
            // left over from one read must not spoil the next.
            for (const auto& r : reads) {
                // The two buffers start with different fillers, so a read that reports success
                // without storing its bytes shows up as a difference.
                std::string want(r.length, 'w'), got(r.length, 'g');
                const bool in_memory = memory.ReadAt(r.offset, want.data(), r.length);
                const bool from_file = window.ReadAt(r.offset, got.data(), r.length);
                const std::string what = std::to_string(size) + " bytes, sized " + std::to_string(sized) + ", " +
                                         std::to_string(r.length) + " at " + std::to_string(r.offset);
                EXPECT_EQ(from_file, in_memory) << what;
                // After a refused read the contents of the buffers are not compared; only the
                // verdict has to agree.
                if (in_memory && from_file) {
                    EXPECT_EQ(got, want) << what;
                }
            }
            // Reads refused for lying outside the file must not be recorded as failures of the
            // file itself.
            EXPECT_FALSE(window.Failed());
        }
        // Both files opened on this path have gone out of scope by now.
        std::filesystem::remove(path);
    }
}

}  // namespace
