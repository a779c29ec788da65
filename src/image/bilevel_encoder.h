// SPDX-License-Identifier: Apache-2.0
// A decoded bilevel page made into an image stream: Group 4 where the build
// has the fax encoder (libtiff), else one-bit Flate. Both are lossless.
// Rows are (width + 7) / 8 bytes, most significant bit first, 1 for black.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/image_plan.h"

namespace pellucid {

// Rows encoded as they come into a sink.
class BilevelRowEncoder {
public:
    virtual ~BilevelRowEncoder() = default;
    // False once anything failed; the row may be changed.
    virtual bool Row(unsigned char* row) = 0;
    // Ends the stream; false when it or anything before failed.
    virtual bool Finish() = 0;
};

// Group 4 (the Group 4 encoder keeps the row above alone), or one-bit Flate
// where the build has no Group 4 encoder; null when out of memory.
std::unique_ptr<BilevelRowEncoder> MakeBilevelEncoder(ByteSink& sink, uint32_t width, uint32_t height);

// The stream's filter and parameters for what MakeBilevelEncoder writes.
void SetBilevelFormat(uint32_t width, uint32_t height, ImageStream* out);

// height rows in memory: fills the stream's filter, parameters and data.
bool EncodeBilevel(const unsigned char* rows, uint32_t width, uint32_t height, ImageStream* out);

// Group 4 alone (null, false where the build has no encoder).
std::unique_ptr<BilevelRowEncoder> MakeGroup4Encoder(ByteSink& sink, uint32_t width, uint32_t height);
bool EncodeGroup4(const unsigned char* rows, uint32_t width, uint32_t height, std::vector<unsigned char>* out);
bool HaveGroup4Encoder();

}  // namespace pellucid
