// SPDX-License-Identifier: Apache-2.0
#include "tiff_probe.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "image/fax_strip.h"

namespace pellucid_tool {
namespace {

using pellucid::FaxRefusal;
using pellucid::FaxRefusalReason;

// Decides whether a TIFF file is a fax page the tool can take, and puts a refusal into plain
// words. ProbeTiff catches big-endian files itself, then leaves the decision to LocateFaxStrip,
// which fills in either the strip and image facts or a FaxRefusal. Refusal picks a sentence by
// reason and passes a bad directory entry to BadEntry and absent tags to MissingTags. The texts
// are predicates meant to follow a file name. After acceptance, ProbeTiff checks the pixel size
// and resolution before filling the image.
const char* TagName(uint16_t tag) {
    switch (tag) {
        case 254: return "NewSubfileType";
        case 256: return "ImageWidth";
        case 257: return "ImageLength";
        case 258: return "BitsPerSample";
        case 259: return "Compression";
        case 262: return "PhotometricInterpretation";
        case 266: return "FillOrder";
        case 273: return "StripOffsets";
        case 274: return "Orientation";
        case 277: return "SamplesPerPixel";
        case 278: return "RowsPerStrip";
        case 279: return "StripByteCounts";
        case 282: return "XResolution";
        case 283: return "YResolution";
        case 284: return "PlanarConfiguration";
        case 292: return "T4Options";
        case 296: return "ResolutionUnit";
        case 297: return "PageNumber";
        default: return "unknown";
    }
}

// Turns the library's bit mask into names in ascending tag order: kFaxCompression and
// kFaxImageWidth together give "ImageWidth, Compression". A bit that is not in the table adds
// nothing, so a new required tag needs a row here.
std::string MissingTags(uint32_t missing) {
    static const struct {
        uint32_t bit;
        uint16_t tag;
    } kRequired[] = {
        {pellucid::kFaxImageWidth, 256},      {pellucid::kFaxImageLength, 257},  {pellucid::kFaxCompression, 259},
        {pellucid::kFaxPhotometric, 262},     {pellucid::kFaxStripOffsets, 273}, {pellucid::kFaxRowsPerStrip, 278},
        {pellucid::kFaxStripByteCounts, 279}, {pellucid::kFaxXResolution, 282},  {pellucid::kFaxYResolution, 283},
    };
    std::string names;
    for (const auto& r : kRequired) {
        if ((missing & r.bit) == 0) continue;
        if (!names.empty()) names += ", ";
        names += TagName(r.tag);
    }
    return names;
}

const char kOnlyG3[] = "; only single-page, single-strip CCITT Group 3 one-dimensional fax TIFF files are accepted";

// The refused entry in plain words.
std::string BadEntry(const FaxRefusal& why) {
    const std::string name = TagName(why.tag);
    const std::string value = std::to_string(why.value);
    const bool short_one = why.type == 3 && why.count == 1;  // the usual shape; its value is then the low half
    const uint32_t v = why.value;
    switch (why.tag) {
        case 259:
            // In TIFF, type 3 is a 16-bit SHORT and type 4 a 32-bit LONG. A Compression entry of
            // type 4 is therefore not interpreted but described by the general sentence, while a
            // SHORT of 5 reads "uses Compression 5, not CCITT Group 3".
            if (!short_one) break;
            if (v == 4) return "is compressed with CCITT Group 4 (Compression 4)" + std::string(kOnlyG3);
            if (v == 2) return "is compressed with CCITT modified Huffman (Compression 2)" + std::string(kOnlyG3);
            if (v == 1) return "is not compressed (Compression 1)" + std::string(kOnlyG3);
            return "uses Compression " + value + ", not CCITT Group 3" + kOnlyG3;
        case 273:
        case 279:
            // Both tags hold one entry per strip, so the count is the number of strips. A count of
            // 0 or 1 was refused for something else and gets the general sentence.
            if (why.count > 1)
                return "holds its image in " + std::to_string(why.count) +
                       " strips; only single-strip fax TIFF files are accepted (tiffcp -r with more rows than the "
                       "image has writes one strip)";
            break;
        case 292:
            // T4Options is a set of flags: bit 0 is two-dimensional coding, bit 1 uncompressed
            // mode. A value of 6 has only the second of these and reaches the next test; 3 has
            // both and is reported as two-dimensional.
            if (why.type == 4 && why.count == 1 && (v & 1) != 0)
                return "uses two-dimensional Group 3 coding (T4Options " + value + ")" + kOnlyG3;
            if (why.type == 4 && why.count == 1 && (v & 2) != 0)
                return "uses uncompressed mode (T4Options " + value + ")" + kOnlyG3;
            break;
        case 262:
            if (short_one && v == 1)
                return "stores black as zero (PhotometricInterpretation 1); only white-is-zero fax images are "
                       "accepted";
            break;
        case 296:
            if (short_one && v == 3)
                return "states its resolution per centimetre (ResolutionUnit 3); only fax TIFF files that state it "
                       "per inch are accepted";
            if (short_one && v == 1) return "states a resolution without a unit (ResolutionUnit 1)";
            break;
        case 297:
            // PageNumber is two SHORTs packed into one 32-bit value, the page in the low half and
            // the total in the high half. A value of 196609 (0x00030001) reads "page 1 of 3".
            if (why.type == 3 && why.count == 2)
                return "says it is page " + std::to_string(v & 0xFFFF) + " of " + std::to_string(v >> 16) +
                       " (PageNumber); only a PageNumber of 0 of 0, or none, is accepted (tiffset -u PageNumber "
                       "removes it)";
            break;
        case 254:
            if (why.type == 4 && why.count == 1)
                return "is a reduced-resolution copy or a transparency mask (NewSubfileType " + value +
                       "), not a full page";
            break;
        case 258:
            if (short_one) return "has " + value + " bits per sample; a fax image has 1";
            break;
        case 277:
            if (short_one) return "has " + value + " samples per pixel; a fax image has 1";
            break;
        default: break;
    }
    return "has a " + name + " tag (type " + std::to_string(why.type) + ", count " + std::to_string(why.count) +
           ", value " + value + ") that a fax page may not have" + kOnlyG3;
}

std::string Refusal(const FaxRefusal& why) {
    // Has no default, so a compiler that checks enum switches can point out a reason added later.
    // Until it has a case, such a reason gets the general sentence below.
    switch (why.reason) {
        case FaxRefusalReason::kBadMagic: return "is not a classic TIFF file (its version is not 42)";
        case FaxRefusalReason::kDirectoryOffset:
        case FaxRefusalReason::kTruncated: return "is a damaged or truncated TIFF file (its directory lies past its end)";
        case FaxRefusalReason::kBadEntry: return BadEntry(why);
        case FaxRefusalReason::kMissingTags: return "lacks tags a fax TIFF must have: " + MissingTags(why.missing_tags);
        case FaxRefusalReason::kSeveralPages:
            return "holds several pages; only single-page fax TIFF files are accepted (tiffsplit makes one file per "
                   "page)";
        case FaxRefusalReason::kStripOutsideFile: return "is truncated: its image strip runs past the end of the file";
        case FaxRefusalReason::kEmptyStrip: return "has an empty image strip (StripByteCounts 0): the page would be blank";
        case FaxRefusalReason::kNone: break;
    }
    return "is not a fax TIFF file this tool accepts";
}

// A resolution's value, or 0 when it has no denominator.
double RationalValue(uint32_t numerator, uint32_t denominator) {
    // The cast makes the division a floating-point one: 391 over 2 gives 195.5, where integers
    // would give 195.
    return denominator == 0 ? 0 : static_cast<double>(numerator) / denominator;
}

}  // namespace

// On false, *problem holds the reason and *image is untouched. On true, *problem is empty, but
// has_resolution is only ever set here, not reset, so the caller must pass it in as false.
bool ProbeTiff(pellucid::ByteSource& source, ProbedImage* image, std::string* problem) {
    unsigned char head[4];
    if (!source.ReadAt(0, head, 4)) {
        *problem = "is too short to be a TIFF file";
        return false;
    }
    // The number 42 is stored high byte first in this byte order. Testing it before the library
    // call gives the user a hint on converting the file.
    if (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42) {
        *problem =
            "is a big-endian TIFF file (byte order MM); only little-endian (II) fax TIFF files are accepted "
            "(tiffcp -L rewrites it)";
        return false;
    }
    // The library's own check decides, and hands over what the directory
    // states; the tool only explains a refusal.
    pellucid::FaxStripInfo strip;
    pellucid::FaxImageFacts facts;
    FaxRefusal why;
    if (!pellucid::LocateFaxStrip(source, &strip, &why, &facts)) {
        *problem = Refusal(why);
        return false;
    }
    const uint32_t w = facts.width, h = facts.length;
    // The sizes are unsigned in the file but go into int32_t fields, so anything above 2147483647
    // would not survive the casts below.
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) {
        *problem = "is a fax TIFF without a usable pixel size (ImageWidth " + std::to_string(w) + ", ImageLength " +
                   std::to_string(h) + ")";
        return false;
    }
    problem->clear();
    image->info.kind = PELLUCID_IMAGE_FAX;
    image->info.width = static_cast<int32_t>(w);
    image->info.height = static_cast<int32_t>(h);
    image->data_bytes = strip.strip_length;

    // Resolutions are rationals per inch: the library accepts no other unit
    // (a file per centimetre was refused above with its reason). One that
    // cannot be read or is out of range counts as none stated, so that
    // --dpi can supply it.
    const double x = RationalValue(facts.x_numerator, facts.x_denominator);
    const double y = RationalValue(facts.y_numerator, facts.y_denominator);
    // The limits match the rounding: 0.5 rounds up to 1 and anything below 65535.5 to at most
    // 65535, so the stored values lie between 1 and 65535. A zero denominator gave 0 and fails
    // here. Both directions must pass, since one alone is not kept: 2032/10 by 196/1 is stored as
    // 203 by 196, but 204/1 by 0/1 counts as none.
    if (x >= 0.5 && y >= 0.5 && x < 65535.5 && y < 65535.5) {
        image->info.x_resolution = static_cast<int32_t>(std::lround(x));
        image->info.y_resolution = static_cast<int32_t>(std::lround(y));
        image->has_resolution = true;
    }
    return true;
}

}  // namespace pellucid_tool
