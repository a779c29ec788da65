// SPDX-License-Identifier: Apache-2.0
// Bilevel images of a ready page re-encoded as CCITT Group 4, the smallest
// lossless coding of scanned text: Group 3 fax streams, and one-bit grey
// stored with Flate (with or without PNG predictors) or with no filter.
#pragma once

#include "engine_crypto.h"
#include "vornex.h"

namespace vornex {

// Whether the stream is a bilevel image that RecodeBilevelAsGroup4 takes.
bool IsRecodableBilevel(const VornexImageStream& stream);

// The same pixels as one Group 4 stream: drawn with the /Decode the stream
// had when it was CCITT (coded runs keep their colour), with the default
// one (a coded black run shows black) otherwise. False when the stream does
// not decode (it is then kept as it came).
bool RecodeBilevelAsGroup4(const Bytes& data, const VornexImageStream& stream, Bytes* group4);

}  // namespace vornex
