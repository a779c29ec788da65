// SPDX-License-Identifier: Apache-2.0
#include "image/image_file.h"

#include <cstring>
#include <vector>

#include "image/fax_strip.h"
#include "image/jpeg_image.h"
#include "image/png_image.h"
#include "image/pnm_image.h"
#include "image/tiff_image.h"

namespace pellucid {
namespace {

// Chooses a reader from a file's first bytes and hands the page to it. ProbeImageFile and
// ReadImagePage both sniff the kind, refuse a later page of a single-page kind, and then dispatch;
// a kind nobody reads gets its refusal text from Unknown, which looks at the same bytes again.
// PutStreamBytes is the later step, sending the streams of a page already read to a sink.
const char* Unknown(SizedSource& s) {
    unsigned char m[8] = {};
    const uint32_t n = s.size < 8 ? s.size : 8;
    if (n == 0) return "empty file: not an image";
    if (!s.source.ReadAt(0, m, n)) return "file that cannot be read";
    if (n >= 5 && std::memcmp(m, "%PDF-", 5) == 0) return "PDF file, not an image";
    if (n >= 6 && (std::memcmp(m, "GIF87a", 6) == 0 || std::memcmp(m, "GIF89a", 6) == 0))
        return "GIF image: not supported (convert it to PNG)";
    if (n >= 2 && m[0] == 'B' && m[1] == 'M') return "BMP image: not supported (convert it to PNG)";
    if (n >= 4 && std::memcmp(m, "RIFF", 4) == 0) return "WebP or other RIFF file: not supported";
    if (n >= 8 && std::memcmp(m + 4, "ftyp", 4) == 0) return "HEIF or other ISO media file: not supported";
    // The signature begins with zero bytes, so it is compared by length and not as a C string.
    if (n >= 6 && std::memcmp(m, "\0\0\0\x0CjP", 6) == 0) return "JPEG 2000 image: not supported";
    return "file of an unknown kind: neither JPEG, TIFF, PNG nor Netpbm";
}

}  // namespace

ImageFileKind SniffImageKind(SizedSource& s) {
    unsigned char m[8] = {};
    // A failed read also answers kUnknown; Unknown then repeats the read to tell that case from a
    // strange format.
    if (s.size < 2 || !s.source.ReadAt(0, m, s.size < 8 ? s.size : 8)) return ImageFileKind::kUnknown;
    if (m[0] == 0xFF && m[1] == 0xD8) return ImageFileKind::kJpeg;
    // Bytes past the end of a short file are zero in m, so the size is tested too: a 3-byte file
    // "II*" would otherwise pass for a TIFF with its fourth byte 0.
    if (s.size >= 4 && ((m[0] == 'I' && m[1] == 'I' && m[2] == 42 && m[3] == 0) ||
                        (m[0] == 'M' && m[1] == 'M' && m[2] == 0 && m[3] == 42) ||
                        (m[0] == 'I' && m[1] == 'I' && m[2] == 43 && m[3] == 0) ||
                        (m[0] == 'M' && m[1] == 'M' && m[2] == 0 && m[3] == 43)))
        return ImageFileKind::kTiff;
    if (s.size >= 8 && m[0] == 0x89 && std::memcmp(m + 1, "PNG\r\n\x1A\n", 7) == 0) return ImageFileKind::kPng;
    if (m[0] == 'P' && m[1] >= '1' && m[1] <= '7') return ImageFileKind::kPnm;
    return ImageFileKind::kUnknown;
}

bool ProbeImageFile(SizedSource& source, uint32_t page, ImageFacts* facts) {
    const ImageFileKind kind = SniffImageKind(source);
    // TIFF and Netpbm files can hold several pages, so their readers judge the page number
    // themselves. An unknown kind passes through as well, to be refused for what it is and not for
    // its page.
    if (kind != ImageFileKind::kUnknown && kind != ImageFileKind::kTiff && kind != ImageFileKind::kPnm && page > 0) {
        *facts = ImageFacts{};
        facts->kind = kind;
        facts->pages = 1;
        // page counts from 0 and the message from 1: page 2 is reported as page 3.
        facts->refusal = "single-page image without a page " + std::to_string(page + 1);
        return false;
    }
    switch (kind) {
        case ImageFileKind::kJpeg: return ProbeJpeg(source, facts);
        case ImageFileKind::kTiff: return ProbeTiff(source, page, facts);
        case ImageFileKind::kPng: return ProbePng(source, facts);
        case ImageFileKind::kPnm: return ProbePnm(source, page, facts);
        case ImageFileKind::kUnknown: break;
    }
    *facts = ImageFacts{};
    facts->refusal = Unknown(source);
    return false;
}

bool ReadImagePage(SizedSource& source, uint32_t page, ImagePage* out, std::string* refusal) {
    const ImageFileKind kind = SniffImageKind(source);
    if (kind != ImageFileKind::kUnknown && kind != ImageFileKind::kTiff && kind != ImageFileKind::kPnm && page > 0) {
        *refusal = "single-page image without a page " + std::to_string(page + 1);
        return false;
    }
    switch (kind) {
        case ImageFileKind::kJpeg: return ReadJpegPage(source, out, refusal);
        case ImageFileKind::kTiff: return ReadTiffPage(source, page, out, refusal);
        case ImageFileKind::kPng: return ReadPngPage(source, out, refusal);
        case ImageFileKind::kPnm: return ReadPnmPage(source, page, out, refusal);
        case ImageFileKind::kUnknown: break;
    }
    *refusal = Unknown(source);
    return false;
}

bool PutStreamBytes(ByteSource& file, const ImageStream& stream, ByteSink& sink) {
    // A maker's bytes go to the sink as made; reverse_bits is applied only to pieces.
    if (stream.maker != nullptr) return stream.maker->Make(sink);
    constexpr uint32_t kChunk = 64 * 1024;
    std::vector<unsigned char> buffer(kChunk);
    for (const StreamPiece& p : stream.pieces) {
        for (uint32_t done = 0; done < p.Size();) {
            // Memory stays at one buffer whatever the piece: 150000 bytes go out as 65536, 65536
            // and 18928. An empty piece puts nothing.
            const uint32_t n = p.Size() - done < kChunk ? p.Size() - done : kChunk;
            if (p.from_file) {
                if (!file.ReadAt(p.offset + done, buffer.data(), n)) return false;
            } else {
                // Held bytes are copied first because the reversal works in place and the page's
                // own bytes must stay unchanged.
                std::memcpy(buffer.data(), p.bytes.data() + done, n);
            }
            if (stream.reverse_bits) ReverseBitOrder(buffer.data(), n);
            // On a false answer here or from the read above, the sink may already have taken part
            // of the stream.
            if (!sink.Put(buffer.data(), n)) return false;
            done += n;
        }
    }
    return true;
}

}  // namespace pellucid
