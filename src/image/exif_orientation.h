// SPDX-License-Identifier: Apache-2.0
// The EXIF Orientation of a JPEG file (1 to 8; 1 when it states none), which
// phones write instead of turning the pixels.
#pragma once

#include "image/byte_source.h"

namespace pellucid {

int ReadJpegOrientation(ByteSource& source);

// The page rotation (clockwise degrees) and whether the image is mirrored
// left to right first, that show an image of this orientation upright.
struct OrientationTransform {
    int rotate;
    bool mirror;
};
OrientationTransform TransformFor(int orientation);

}  // namespace pellucid
