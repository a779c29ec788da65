// SPDX-License-Identifier: Apache-2.0
// Lossless JPEG size reduction: the DCT coefficients are kept as they are
// and written again, once, as progressive scans with optimised Huffman
// tables and without metadata. Progressive was the smaller of the two on
// every measured scan (bench/jpeg_scan_order.sh), so baseline is not tried.
#pragma once

#include "engine_crypto.h"

namespace vornex {

// The transcoded file when it is smaller; otherwise, and whenever the file
// cannot be transcoded (damaged, or memory runs out), the original. Safe to
// call from several threads at once.
Bytes OptimiseJpeg(const Bytes& original);

}  // namespace vornex
