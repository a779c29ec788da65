// SPDX-License-Identifier: Apache-2.0
// Builds without libtiff (Windows) read only the one-strip Group 3 fax
// shape through the fifteen functions; other TIFF pages are refused here.
#include "image/tiff_image.h"

namespace pellucid {

bool HaveTiffReader() { return false; }

bool ProbeTiff(SizedSource&, uint32_t, ImageFacts* facts) {
    *facts = ImageFacts{};
    facts->kind = ImageFileKind::kTiff;
    facts->description = "TIFF file";
    facts->refusal = "TIFF file: this build has no TIFF decoder (the Windows build reads JPEG, PNG and PNM pages)";
    return false;
}

bool ReadTiffPage(SizedSource& source, uint32_t page, ImagePage* out, std::string* refusal) {
    ImageFacts facts;
    ProbeTiff(source, page, &facts);
    *out = ImagePage{};
    *refusal = facts.refusal;
    return false;
}

}  // namespace pellucid
