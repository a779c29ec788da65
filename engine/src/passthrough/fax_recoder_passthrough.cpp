// SPDX-License-Identifier: Apache-2.0
// The fax recoder of a build without libtiff (the Windows build: Debian
// packages no Windows libtiff): no strip is re-encoded, so the engine keeps
// every Group 3 strip as it came.
#include "fax_recoder.h"

namespace vornex {

bool RecodeFaxAsGroup4(const Bytes&, const FaxPage&, Bytes*) { return false; }
bool DecodeGroup3Bitmap(const Bytes&, const FaxPage&, int, Bytes*) { return false; }
bool EncodeBitmapAsGroup4(const Bytes&, const FaxPage&, Bytes*) { return false; }

}  // namespace vornex
