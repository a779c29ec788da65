// SPDX-License-Identifier: Apache-2.0
// The high-compression kind: bilevel pages to Group 4 and JPEG optimised,
// both without loss; content streams deflated; the plain objects packed
// into an object stream listed by a cross-reference stream.
#include "bilevel_recoder.h"
#include "document_kind.h"
#include "flate.h"
#include "jpeg_optimizer.h"

namespace vornex {
namespace {

class CompactKind final : public DocumentKind {
public:
    const char* Version() const override { return "1.5"; }
    bool PacksObjects() const override { return true; }

    void RecodeReadyImage(Bytes* image, VornexImageStream* im) const override {
        // A page that does not recode is kept as it came; so is what is
        // neither bilevel nor JPEG.
        Bytes group4;
        if (IsRecodableBilevel(*im)) {
            if (RecodeBilevelAsGroup4(*image, *im, &group4) && group4.size() < image->size()) {
                image->swap(group4);
                if (im->filter != VORNEX_FILTER_CCITT) im->decode_inverted = 0;
                im->filter = VORNEX_FILTER_CCITT;
                im->ccitt_k = -1;
                im->ccitt_byte_align = 0;
                im->predictor = 0;
            }
        } else if (im->filter == VORNEX_FILTER_DCT) {
            *image = OptimiseJpeg(*image);
        }
    }
    void RecodeJpeg(Bytes* image) const override { *image = OptimiseJpeg(*image); }
    bool RecodeFax(const Bytes& image, const FaxPage& page, Bytes* group4) const override {
        return RecodeFaxAsGroup4(image, page, group4) && group4->size() < image.size();
    }
    bool PackContent(Bytes* content, std::string* dictionary) const override {
        Bytes packed;
        if (!Deflate(content->data(), content->size(), &packed)) return false;
        content->swap(packed);
        *dictionary = " /Filter /FlateDecode";
        return true;
    }

    bool End(ObjectWriter& out, const ObjectWriter::Identify& identify) override {
        return out.EndWithStream(kCatalog, kInfo, identify);
    }
};

}  // namespace

std::unique_ptr<DocumentKind> MakeCompactKind() { return std::make_unique<CompactKind>(); }

}  // namespace vornex
