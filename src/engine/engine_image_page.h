// SPDX-License-Identifier: Apache-2.0
// A page of an image file of any kind in output modes 2 to 4: what the
// image readers made of it, handed to the conversion engine. JPEG files and
// one-dimensional Group 3 fax that fill their page upright go with the two
// formats every engine takes, so that any engine serves them; everything
// else goes as a ready PDF image (VORNEX_FORMAT_PDF_IMAGE, our engine's
// extension).
#pragma once

#include <cstdint>

#include "engine/engine_bridge.h"
#include "image/byte_source.h"
#include "image/image_plan.h"
#include "writer/page_layout.h"

namespace pellucid {

struct EngineImagePage {
    const ImagePage* page = nullptr;
    ByteSource* file = nullptr;  // the image file, for the stream pieces it holds
    uint32_t file_size = 0;
    const PageLayout* layout = nullptr;
    double x_dpi = 0, y_dpi = 0;  // the resolution the layout was made with
};

// Whether the page goes with the two formats every engine takes.
bool GoesAsEngineBaseFormat(const EngineImagePage& page);

// Writes the page through the engine; PELLUCID_OK or PELLUCID_FAILED. An
// engine that refuses a ready image at its start (a stand-in that does not
// know the format, or a page the document cannot carry, such as a soft
// mask in PDF/A-1) leaves the document as it was: the page answers
// PELLUCID_FAILED and the engine keeps running. Every other failure drops
// the engine, as for the pages of PellucidFileWrite.
int32_t EngineWriteImagePage(EngineState& engine, const EngineImagePage& page);

}  // namespace pellucid
