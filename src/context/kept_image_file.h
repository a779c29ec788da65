// SPDX-License-Identifier: Apache-2.0
// The TIFF file the last image-file page came from, held open with
// libtiff's reading of it while the pages written next are of the same
// file: a multi-page fax is opened, and its directories walked, once and
// not once a page. The same file means the same path, still naming the
// same file (device and file number) unchanged (size and modification
// time). Any page of another file, and every end of the document, closes
// it; the document context owns it.
#pragma once

#include <memory>
#include <string>

#include "image/file_byte_source.h"
#include "image/sized_source.h"
#include "image/tiff_image.h"
#include "platform/owned_file.h"

namespace pellucid {

struct KeptImageFile {
    std::string path;
    platform::FileFacts facts;
    // In this order, so that each goes before what it reads through.
    platform::OwnedFile file;
    std::unique_ptr<FileByteSource> bytes;
    std::unique_ptr<SizedSource> source;
    std::unique_ptr<TiffPages, TiffPagesDeleter> tiff;

    bool Holds(const char* name) const { return tiff != nullptr && path == name; }
    void Release() {
        tiff.reset();
        source.reset();
        bytes.reset();
        file.Reset();
        path.clear();
        facts = platform::FileFacts{};
    }
};

}  // namespace pellucid
