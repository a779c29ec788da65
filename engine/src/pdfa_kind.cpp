// SPDX-License-Identifier: Apache-2.0
// The PDF/A-1b kind: the caller's output profile and the XMP metadata as
// the document's own objects; pages copied as they came, and refused when
// PDF/A-1 cannot carry them (transparency, 16-bit samples, colour the
// output profile does not serve).
#include <cstring>

#include "document_kind.h"
#include "flate.h"

namespace vornex {
namespace {

constexpr uint32_t kMaxReadyProfile = 64u << 20;

int Components(int32_t color) {
    return color == VORNEX_COLOR_RGB ? 3 : color == VORNEX_COLOR_CMYK ? 4 : 1;
}

class PdfaKind final : public DocumentKind {
public:
    void SetProfile(Bytes profile, int32_t components) override {
        profile_ = std::move(profile);
        components_ = components;
    }
    const char* Version() const override { return "1.4"; }
    // Pages are copied as they came: no work worth a thread.
    unsigned Threads() const override { return 1; }

    bool WriteLeadObjects(ObjectWriter& out, const DocumentFacts& facts) override {
        std::string dictionary;
        if (!AppendFormatted(&dictionary, " /N %d", components_)) return false;
        const std::string xmp = PdfaMetadata(facts);
        return out.WriteStream(kProfile, dictionary, profile_) &&
               out.WriteStream(kMetadata, pellucid::engine_objects::kMetadataEntries, Bytes(xmp.begin(), xmp.end()));
    }

    int32_t CheckReadyImage(const VornexImageHeader& r, bool has_mask, bool has_profile) const override {
        const VornexImageStream& im = r.image;
        // PDF/A-1 (on PDF 1.4) has no transparency and no 16-bit samples.
        if (has_mask) return VORNEX_E_PDFA_TRANSPARENCY;
        if (im.bits == 16) return VORNEX_E_PDFA_DEPTH;
        if (has_profile) {
            // An ICC profile up to version 2 of the image's own colour space
            // serves whatever the output profile is.
            Bytes icc;
            if (r.profile_deflated == 1) {
                if (!Inflate(r.profile, r.profile_size, kMaxReadyProfile, &icc)) return VORNEX_E_PDFA_COLOR;
            } else {
                icc.assign(r.profile, r.profile + r.profile_size);
            }
            const char* space = im.color == VORNEX_COLOR_GRAY ? "GRAY" : im.color == VORNEX_COLOR_RGB ? "RGB " : "CMYK";
            if (icc.size() < 128 || std::memcmp(icc.data() + 36, "acsp", 4) != 0 || icc[8] > 2 ||
                std::memcmp(icc.data() + 16, space, 4) != 0)
                return VORNEX_E_PDFA_COLOR;
            return 0;
        }
        const int components = im.color == VORNEX_COLOR_INDEXED ? 3 : Components(im.color);
        return TakesDeviceComponents(components) ? 0 : VORNEX_E_PDFA_COLOR;
    }
    // A device colour space needs an output profile of its own number of
    // components; grey is served by any.
    bool TakesDeviceComponents(int components) const override {
        return components == 1 || components == components_;
    }

    void CatalogEntries(pellucid::engine_objects::CatalogFacts* c) const override {
        c->metadata = kMetadata;
        c->output_profile = kProfile;
        c->rgb_profile = components_ == 3;
    }

private:
    Bytes profile_;
    int32_t components_ = 0;
};

}  // namespace

std::unique_ptr<DocumentKind> MakePdfaKind() { return std::make_unique<PdfaKind>(); }

}  // namespace vornex
