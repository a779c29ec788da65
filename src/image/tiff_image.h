// SPDX-License-Identifier: Apache-2.0
// TIFF pages of every kind scanners and fax servers write. CCITT coded data
// is copied where PDF carries it (one strip of any coding, or several
// strips of one-dimensional Group 3, joined); a single-strip JPEG-in-TIFF
// stays JPEG; everything else is decoded and re-encoded without loss
// (bilevel as Group 4, the rest as Flate).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/image_plan.h"
#include "image/sized_source.h"

namespace pellucid {

// Whether the build reads TIFF files other than the one-strip fax shape.
bool HaveTiffReader();

// What page (0-based; reduced-resolution images are not pages) of the TIFF
// is and what writing it does. False when the file is not a readable TIFF
// or has no such page; facts->refusal then says why.
bool ProbeTiff(SizedSource& source, uint32_t page, ImageFacts* facts);

// Makes page ready to write. False with a plain-words refusal.
bool ReadTiffPage(SizedSource& source, uint32_t page, ImagePage* out, std::string* refusal);

// A TIFF file held open for pages read one after another (a multi-page fax
// written page by page): libtiff reads the header once, and the next page's
// directory follows the last one's instead of a walk from the first. The
// source must outlive it. Builds without a TIFF reader have none (null).
class TiffPages;
struct TiffPagesDeleter {
    void operator()(TiffPages* pages) const;
};
std::unique_ptr<TiffPages, TiffPagesDeleter> OpenTiffPages(SizedSource& source);
// What ReadTiffPage answers for the same page.
bool ReadTiffPage(TiffPages& pages, uint32_t page, ImagePage* out, std::string* refusal);

}  // namespace pellucid
