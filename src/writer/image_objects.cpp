// SPDX-License-Identifier: Apache-2.0
#include "writer/image_objects.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image/fax_strip.h"
#include "security/aes_v3.h"
#include "security/byte_routines.h"
#include "security/object_encryption.h"
#include "platform/crypto_context.h"
#include "writer/pdf_output.h"
#include "writer/stream_copy.h"

namespace pellucid {
namespace {

// "-12.34" from hundredths, without the locale's decimal point.
std::string Decimal(int64_t hundredths) {
    const bool negative = hundredths < 0;
    // The sign is kept apart from the digits because v / 100 is 0 for small values: -5 becomes
    // "-0.05". The two-digit remainder keeps the zero in 1205, "12.05".
    const uint64_t v = negative ? static_cast<uint64_t>(-hundredths) : static_cast<uint64_t>(hundredths);
    char text[32];
    std::snprintf(text, sizeof text, "%s%" PRIu64 ".%02u", negative ? "-" : "", v / 100, static_cast<unsigned>(v % 100));
    return text;
}

// Gives the number of /Decode pairs and of /Matte values, so it has to agree with the colour space
// written for the same model.
int Components(ColorModel c) {
    switch (c) {
        case ColorModel::kRgb: return 3;
        case ColorModel::kCmyk: return 4;
        default: return 1;
    }
}

// Starts crypto's RC4 key stream under the key of object (generation 0) of
// an RC4 document.
bool BeginObjectRc4(CryptoContext& crypto, const ObjectKey& file_key, uint32_t object) {
    // The file key is shared by all objects, so the object number is set in a copy.
    ObjectKey k = file_key;
    k.object_number = object;
    k.generation = 0;
    unsigned char input[10];
    BuildObjectKeyInput(k, input);
    return crypto.Acquire() && crypto.BeginDigest(input, sizeof input) && crypto.DeriveRc4Key(kObjectKeyBits);
}

// One stream's bytes through the encryption of its object, when set (RC4
// in place, or AES-256 into a buffer of its own, the vector first and the
// padding written by Done).
class StreamSink {
public:
    // The length is the plain byte count and must be known here, since it tells Put which chunk is
    // the last. A failed start is kept in ok_, and Put and Done then refuse.
    StreamSink(PdfOutput& out, const ObjectKey* key, uint32_t object, uint32_t length)
        : out_(out), remaining_(length) {
        if (key != nullptr && key->aes) {
            aes_ = true;
            // What Begin leaves in stored_ is not written yet; it goes out with the first Put, or
            // with Done when the stream is empty.
            ok_ = aes_encryptor_.Begin(key->aes_key, &stored_);
        } else if (key != nullptr) {
            encrypt_ = true;
            ok_ = BeginObjectRc4(crypto_, *key, object);
        }
    }
    bool ok() const { return ok_; }
    bool Put(unsigned char* data, uint32_t length) {
        // The dictionary has already stated /Length, so bytes beyond the promised count fail
        // instead of being written.
        if (!ok_ || length > remaining_) return ok_ = false;
        remaining_ -= length;
        if (aes_) {
            ok_ = aes_encryptor_.Update(data, length, &stored_) && WriteBytes(out_, stored_.data(), stored_.size());
            stored_.clear();
            return ok_;
        }
        // The cipher gets its final flag when nothing remains: with a length of 10, Puts of 6 and
        // 4 leave 4 and then 0, so the second is final. RC4 overwrites the caller's buffer, which
        // must therefore be writable and not needed afterwards.
        if (encrypt_ && length > 0 && !crypto_.Encrypt(remaining_ == 0, data, length)) return ok_ = false;
        return ok_ = WriteBytes(out_, data, length);
    }
    bool Done() {
        // A stream that came up short would contradict its /Length, so it fails here.
        if (!ok_ || remaining_ != 0) return false;
        if (aes_) {
            ok_ = aes_encryptor_.Finish(&stored_) && WriteBytes(out_, stored_.data(), stored_.size());
            stored_.clear();
            // Keeps a second call of Done from writing the padding again.
            aes_ = false;
        }
        return ok_;
    }

private:
    PdfOutput& out_;
    // Plain bytes still to come, counted before encryption.
    uint32_t remaining_;
    bool encrypt_ = false;
    bool ok_ = true;
    CryptoContext crypto_;
    bool aes_ = false;
    AesV3Encryptor aes_encryptor_;
    std::string stored_;
};

// The bytes of a made stream as they come, counted and, in an encrypted
// document, encrypted under the object's key. The last chunk is held back
// until the next one comes or the stream ends, so that it carries the
// cipher's final flag.
class MadeStreamSink : public ByteSink {
public:
    MadeStreamSink(PdfOutput& out, const ObjectKey* key, uint32_t object) : out_(out) {
        if (key == nullptr) return;
        if (key->aes) {
            aes_ = true;
            // The vector goes through Write at once, so that length_ counts it as part of the
            // stream.
            ok_ = aes_encryptor_.Begin(key->aes_key, &stored_) && Write(stored_);
            return;
        }
        encrypt_ = true;
        try {
            // Room for a full chunk is taken once, as held_ never grows beyond it. Running out of
            // memory then shows up here as a failed sink, not as an exception in the middle of the
            // stream.
            held_.reserve(kStreamCopyChunk);
        } catch (const std::bad_alloc&) {
            ok_ = false;
            return;
        }
        ok_ = BeginObjectRc4(crypto_, *key, object);
    }
    bool ok() const { return ok_; }
    bool Put(const unsigned char* data, size_t length) override {
        if (!ok_) return false;
        // AES needs no held chunk here: its end is marked by the padding that Finish adds.
        if (aes_) return ok_ = aes_encryptor_.Update(data, length, &stored_) && Write(stored_);
        if (!encrypt_) return ok_ = Write(data, length);
        while (length > 0) {
            // A full chunk is sent only when more bytes are waiting. Input of exactly one chunk
            // therefore stays held, and Finish sends it with the final flag.
            if (held_.size() == kStreamCopyChunk && !Send(false)) return false;
            const size_t n = std::min(length, kStreamCopyChunk - held_.size());
            held_.insert(held_.end(), data, data + n);
            data += n;
            length -= n;
        }
        return true;
    }
    // The held chunk with the final flag (RC4), or the padding (AES);
    // false when anything failed.
    bool Finish() {
        if (!ok_) return false;
        if (aes_) return ok_ = aes_encryptor_.Finish(&stored_) && Write(stored_);
        // held_ is empty here only if no bytes ever came, because every Send(false) is followed by
        // an insert. The cipher is then not called.
        return !encrypt_ || held_.empty() || Send(true);
    }
    // The bytes written: the stream's /Length.
    uint32_t length() const { return length_; }

private:
    bool Write(const unsigned char* data, size_t length) {
        // Compares against the room left, since adding first could wrap the 32-bit count.
        if (length > UINT32_MAX - length_) return false;
        length_ += static_cast<uint32_t>(length);
        return WriteBytes(out_, data, length);
    }
    bool Write(std::string& bytes) {
        const bool ok = Write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        bytes.clear();
        return ok;
    }
    bool Send(bool final) {
        // Encrypts in place inside held_, which is why Put copies the maker's const bytes there.
        // The count is the same before and after.
        ok_ = crypto_.Encrypt(final, held_.data(), held_.size()) && Write(held_.data(), held_.size());
        held_.clear();
        return ok_;
    }

    PdfOutput& out_;
    bool encrypt_ = false;
    bool aes_ = false;
    bool ok_ = true;
    uint32_t length_ = 0;
    std::vector<unsigned char> held_;
    CryptoContext crypto_;
    AesV3Encryptor aes_encryptor_;
    std::string stored_;
};

// A made stream's /Length: a field of ten characters, filled in once the
// bytes are written (the number, then spaces).
constexpr char kLengthField[] = "          ";
// Ten characters hold the largest 32-bit number, 4294967295; the terminator is not part of the
// field.
constexpr size_t kLengthWidth = sizeof kLengthField - 1;

// Serves streams whose size is unknown until the maker has run. The dictionary is written with a
// blank /Length, the sink counts what passes through it, and the count is patched in afterwards.
// The output must therefore allow a change to bytes already written.
bool WriteMadeStream(PdfOutput& out, const ImageStream& s, uint32_t object, const ObjectKey* key) {
    uint32_t field = 0;
    // The position is taken between the key and the blanks, so that it points at the first blank.
    if (!WriteText(out, "  /Length ") || !OutputSize(out, &field) || !WriteText(out, kLengthField) ||
        !WriteText(out, "\r\n>>\r\nstream\r\n"))
        return false;
    MadeStreamSink sink(out, key, object);
    if (!sink.ok() || !s.maker->Make(sink) || !sink.Finish()) return false;
    char length[kLengthWidth + 1];
    // Padding on the right keeps the field's width: 1234 becomes four digits and six spaces, and
    // no later byte moves.
    const int n = std::snprintf(length, sizeof length, "%-10u", sink.length());
    if (n != static_cast<int>(kLengthWidth)) return false;
    return out.Patch(field, length, kLengthWidth) && WriteText(out, "\r\nendstream\r\nendobj\r\n");
}

// Joins the pieces in their order, whether they lie in the file or in memory. A chunk never spans
// two pieces, so the sink may get short chunks before the last one; it finds the end by count, not
// by chunk size.
bool WriteStreamBytes(PdfOutput& out, ByteSource& file, const ImageStream& s, uint32_t object,
                      const ObjectKey* key) {
    StreamSink sink(out, key, object, s.Length());
    if (!sink.ok()) return false;
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kStreamCopyChunk]);
    for (const StreamPiece& p : s.pieces) {
        uint32_t done = 0;
        while (done < p.Size()) {
            const uint32_t n = p.Size() - done < kStreamCopyChunk ? p.Size() - done : kStreamCopyChunk;
            if (p.from_file) {
                if (!file.ReadAt(p.offset + done, buffer.get(), n)) return false;
            } else {
                std::memcpy(buffer.get(), p.bytes.data() + done, n);
            }
            // Bits are reversed before the sink encrypts them; the other order would scramble the
            // decrypted data.
            if (s.reverse_bits) ReverseBitOrder(buffer.get(), n);
            if (!sink.Put(buffer.get(), n)) return false;
            done += n;
        }
    }
    return sink.Done();
}

// /Decode for inverted samples; empty when the default serves.
std::string DecodeArray(const ImageStream& s) {
    // An indexed image has one sample per pixel, the index, whatever its palette holds. For RGB
    // the result is [1 0 1 0 1 0].
    const int n = s.color == ColorModel::kIndexed ? 1 : Components(s.color);
    std::string pairs;
    if (s.invert || s.adobe_inverted) {
        for (int i = 0; i < n; ++i) pairs += i ? " 1 0" : "1 0";
    } else {
        return "";
    }
    return "  /Decode [" + pairs + "]\r\n";
}

// Width, height and bits come from the same fields as the image dictionary's, so the decoder's row
// length agrees with it. An unfiltered stream gets no line at all.
std::string FilterLines(const ImageStream& s) {
    char text[256];
    switch (s.filter) {
        case StreamFilter::kNone: return "";
        case StreamFilter::kDct:
            return s.dct_no_transform ? "  /Filter /DCTDecode\r\n  /DecodeParms << /ColorTransform 0 >>\r\n"
                                      : "  /Filter /DCTDecode\r\n";
        case StreamFilter::kCcitt:
            std::snprintf(text, sizeof text,
                          "  /Filter /CCITTFaxDecode\r\n  /DecodeParms << /K %d /Columns %u /Rows %u%s >>\r\n",
                          s.ccitt_k, s.width, s.height, s.ccitt_byte_align ? " /EncodedByteAlign true" : "");
            return text;
        case StreamFilter::kFlate:
            if (!s.png_predictor) return "  /Filter /FlateDecode\r\n";
            std::snprintf(text, sizeof text,
                          "  /Filter /FlateDecode\r\n  /DecodeParms << /Predictor 15 /Colors %d /BitsPerComponent %d "
                          "/Columns %u >>\r\n",
                          s.predictor_colors, s.bits, s.width);
            return text;
    }
    return "";
}

// The palette comes first, then the profile, then the device space. An indexed image thus ignores
// a profile number, and 0 means there is no profile.
bool WriteColorSpace(PdfOutput& out, const ImageStream& s, uint32_t object, uint32_t profile, const ObjectKey* key) {
    if (s.color == ColorModel::kIndexed) {
        // Only whole RGB triples count, and bytes left over are dropped. A palette of 768 bytes
        // has 256 entries and states 255, since the dictionary holds the highest index, not the
        // count.
        const size_t entries = s.palette.size() / 3;
        if (entries == 0 || entries > 256) return false;
        if (!WriteFormatted(out, "  /ColorSpace [/Indexed /DeviceRGB %zu <", entries - 1)) return false;
        // The palette is a string of the image object: in an encrypted
        // document it is encrypted under that object's key, as its stream.
        std::vector<unsigned char> palette(s.palette.begin(), s.palette.begin() + static_cast<std::ptrdiff_t>(entries * 3));
        if (key != nullptr) {
            std::string stored(palette.begin(), palette.end());
            if (!EncryptObjectData(*key, object, 0, &stored)) return false;
            // The encrypted string may be longer than the palette, so the hex is made from its new
            // size.
            palette.assign(stored.begin(), stored.end());
        }
        std::string hex;
        HexEncode(palette.data(), palette.size(), &hex);
        // A full unencrypted palette is 1536 hex digits, written as three slices of 512.
        for (size_t at = 0; at < hex.size(); at += 512)
            if (!WriteText(out, std::string_view(hex).substr(at, 512))) return false;
        return WriteText(out, ">]\r\n");
    }
    if (profile != 0) return WriteFormatted(out, "  /ColorSpace [/ICCBased %u 0 R]\r\n", profile);
    switch (s.color) {
        case ColorModel::kRgb: return WriteText(out, "  /ColorSpace /DeviceRGB\r\n");
        case ColorModel::kCmyk: return WriteText(out, "  /ColorSpace /DeviceCMYK\r\n");
        default: return WriteText(out, "  /ColorSpace /DeviceGray\r\n");
    }
}

// Writes an image or a soft mask, which differ only in the arguments: 0 for soft_mask, profile or
// matte_components leaves that entry out. The dictionary stays open until its /Length is written,
// by WriteMadeStream for a maker and here for pieces.
bool WriteImageStream(PdfOutput& out, ByteSource& file, const ImageStream& s, uint32_t object,
                      uint32_t soft_mask, uint32_t profile, int matte_components, const ObjectKey* key) {
    if (!WriteFormatted(out, "%u 0 obj\r\n<<\r\n  /Type /XObject\r\n  /Subtype /Image\r\n  /Width %u\r\n  /Height %u\r\n"
                             "  /BitsPerComponent %d\r\n",
                        object, s.width, s.height, s.bits) ||
        !WriteColorSpace(out, s, object, profile, key))
        return false;
    std::string lines = DecodeArray(s);
    if (soft_mask != 0) lines += "  /SMask " + std::to_string(soft_mask) + " 0 R\r\n";
    // The matte has one zero for each component of the parent image, not of the mask: a CMYK
    // parent gives [0 0 0 0].
    if (s.matte_black && matte_components > 0) {
        lines += "  /Matte [";
        for (int i = 0; i < matte_components; ++i) lines += i ? " 0" : "0";
        lines += "]\r\n";
    }
    lines += FilterLines(s);
    if (!WriteText(out, lines)) return false;
    if (s.maker != nullptr) return WriteMadeStream(out, s, object, key);
    uint32_t stored = 0;
    // /Length states the size after encryption, while the sink in WriteStreamBytes is given the
    // plain size.
    if (!StoredLength(key, s.Length(), &stored) || !WriteFormatted(out, "  /Length %u\r\n>>\r\nstream\r\n", stored))
        return false;
    return WriteStreamBytes(out, file, s, object, key) && WriteText(out, "\r\nendstream\r\nendobj\r\n");
}

bool WriteProfile(PdfOutput& out, const ImagePage& page, uint32_t object, const ObjectKey* key) {
    // The alternate space must have as many components as /N states; counts other than 1 and 4
    // take RGB.
    const char* alternate = page.icc_components == 1 ? "/DeviceGray" : page.icc_components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
    uint32_t stored = 0;
    if (!StoredLength(key, page.icc_flate.size(), &stored) ||
        !WriteFormatted(out, "%u 0 obj\r\n<<\r\n  /N %d\r\n  /Alternate %s\r\n  /Filter /FlateDecode\r\n  /Length %u\r\n>>\r\nstream\r\n",
                        object, page.icc_components, alternate, stored))
        return false;
    // RC4 encrypts in place and the page is const, so the sink works on a copy.
    std::vector<unsigned char> bytes = page.icc_flate;
    StreamSink sink(out, key, object, static_cast<uint32_t>(bytes.size()));
    return sink.Put(bytes.data(), static_cast<uint32_t>(bytes.size())) && sink.Done() &&
           WriteText(out, "\r\nendstream\r\nendobj\r\n");
}

}  // namespace

// Tells how many numbers a page needs beyond image, content and page. The two conditions must stay
// the same as those in WriteImagePageObjects, or numbers would be left without an object.
uint32_t ExtraObjectCount(const ImagePage& page) {
    return (page.has_soft_mask ? 1u : 0u) + (page.icc_flate.empty() ? 0u : 1u);
}

// Writes image, content stream and page, then the soft mask and the profile if present. The image
// refers to the last two by number before they exist, so all numbers must be assigned beforehand.
// Each offset is taken just before its object; those of an absent mask or profile are left as they
// were.
bool WriteImagePageObjects(PdfOutput& out, ByteSource& file, const ImagePage& page,
                           const PageLayout& layout, const ImageObjectNumbers& n, const ObjectKey* key,
                           ImageObjectOffsets* offsets) {
    // Number 0 means "none" further down, so a mask or profile without a number would be dropped
    // silently. Both checks come before the first write.
    if (page.has_soft_mask && n.soft_mask == 0) return false;
    if (!page.icc_flate.empty() && n.profile == 0) return false;
    if (!OutputSize(out, &offsets->image) ||
        !WriteImageStream(out, file, page.image, n.image, page.has_soft_mask ? n.soft_mask : 0,
                          page.icc_flate.empty() ? 0 : n.profile, 0, key))
        return false;

    // The content stream: the image drawn into its place.
    if (!OutputSize(out, &offsets->content)) return false;
    // The matrix scales the unit square of the image by a and d and moves it by e and f. With
    // 59500, 84200, 0 and 0 the line reads "595.00 0 0 842.00 0.00 0.00 cm". The name after /Im
    // must match the one in the page's resources below.
    const std::string body = "\tq\r\n\t" + Decimal(layout.a) + " 0 0 " + Decimal(layout.d) + " " + Decimal(layout.e) +
                             " " + Decimal(layout.f) + " cm\r\n\t/Im" + std::to_string(n.image_name) + " Do\r\n\tQ";
    uint32_t stored = 0;
    if (!StoredLength(key, body.size(), &stored) ||
        !WriteFormatted(out, "%u 0 obj\r\n<</Length %u>>\r\nstream\r\n", n.content, stored))
        return false;
    {
        // The body is copied into writable bytes because the sink may encrypt them in place.
        std::vector<unsigned char> bytes(body.begin(), body.end());
        StreamSink sink(out, key, n.content, static_cast<uint32_t>(bytes.size()));
        if (!sink.Put(bytes.data(), static_cast<uint32_t>(bytes.size())) || !sink.Done()) return false;
    }
    // The stream ends with a line end right after its data: readers that
    // look for "endstream" there need no search.
    if (!WriteText(out, "\r\nendstream\r\nendobj\r\n")) return false;

    if (!OutputSize(out, &offsets->page)) return false;
    // Without the entry a page is not rotated unless it inherits a rotation, so 0 is left out.
    const std::string rotate = layout.rotate != 0 ? "\t/Rotate " + std::to_string(layout.rotate) + "\r\n" : "";
    if (!WriteFormatted(out,
                        "%u 0 obj\r\n\t<<\r\n\t/Type /Page\r\n\t/Parent %u 0 R\r\n\t/Resources\r\n\t\t<<\r\n"
                        "\t\t/XObject <</Im%u %u 0 R>>\r\n\t\t/ProcSet [/PDF /ImageB /ImageC /ImageI]\r\n\t\t>>\r\n"
                        "\t/MediaBox [0 0 %s %s]\r\n%s\t/Contents [%u 0 R]\r\n\t>>\r\nendobj\r\n",
                        n.page, n.parent, n.image_name, n.image, Decimal(layout.media_width).c_str(),
                        Decimal(layout.media_height).c_str(), rotate.c_str(), n.content))
        return false;

    if (page.has_soft_mask) {
        // The mask gets neither a mask nor a profile of its own, and its matte follows the colour
        // model of the page's image.
        if (!OutputSize(out, &offsets->soft_mask) ||
            !WriteImageStream(out, file, page.soft_mask, n.soft_mask, 0, 0, Components(page.image.color), key))
            return false;
    }
    if (!page.icc_flate.empty()) {
        if (!OutputSize(out, &offsets->profile) || !WriteProfile(out, page, n.profile, key)) return false;
    }
    return true;
}

}  // namespace pellucid
