// SPDX-License-Identifier: Apache-2.0
// Builds without libpng (Windows) copy the PNG pages PDF carries as they
// are and refuse the others.
#include "image/png_image.h"

namespace pellucid {

bool HavePngDecoder() { return false; }
bool DecodePng(SizedSource&, DecodedPng* out) {
    *out = DecodedPng{};
    return false;
}

struct PngRows::State {};
PngRows::PngRows(SizedSource&) {}
PngRows::~PngRows() = default;
bool PngRows::Start(DecodedPng* format) {
    *format = DecodedPng{};
    return false;
}
bool PngRows::Row(unsigned char*) { return false; }

}  // namespace pellucid
