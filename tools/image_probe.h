// SPDX-License-Identifier: Apache-2.0
// What the tool learns from an image file itself: its kind, pixel size and
// resolution, so that the user need not say them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/byte_source.h"
#include "pellucid.h"

namespace pellucid_tool {

struct ProbedImage {
    ImageInfo info{};
    bool has_resolution = false;  // the file states a resolution
};

// Fills *image, or answers false with a plain-words reason in *problem.
bool ProbeImage(const std::string& path, ProbedImage* image, std::string* problem);

// The same over the bytes of an image already open (what ProbeImage does
// once it has the file), so that any byte source gives the same answer.
bool ProbeImageSource(pellucid::ByteSource& source, ProbedImage* image, std::string* problem);

// Every page image checked before anything is written: kind, pixel size
// and resolution (dpi > 0 stands for every image's). Complains about the
// first that cannot serve and answers false.
bool ProbePages(const std::vector<std::string>& paths, int32_t dpi, std::vector<ImageInfo>* pages);

}  // namespace pellucid_tool
