// SPDX-License-Identifier: Apache-2.0
#include "image_probe.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "image/jpeg_header.h"
#include "commands.h"
#include "stdio_byte_source.h"
#include "tiff_probe.h"

namespace pellucid_tool {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

int32_t RoundDpi(double value) { return static_cast<int32_t>(std::lround(value)); }

bool ProbeJpeg(pellucid::ByteSource& source, ProbedImage* image, std::string* problem) {
    pellucid::JpegHeader header;
    if (!pellucid::ReadJpegHeader(source, &header) || !header.has_frame) {
        *problem = "is not a readable JPEG file (no frame header before the image data)";
        return false;
    }
    if (header.width == 0 || header.height == 0) {
        *problem = "is a JPEG without a pixel size in its frame header";
        return false;
    }
    image->info.kind = PELLUCID_IMAGE_JPEG;
    image->info.width = static_cast<int32_t>(header.width);
    image->info.height = static_cast<int32_t>(header.height);
    if (header.has_jfif_density && (header.jfif_units == 1 || header.jfif_units == 2)) {
        const double scale = header.jfif_units == 2 ? 2.54 : 1.0;
        image->info.x_resolution = RoundDpi(header.jfif_x * scale);
        image->info.y_resolution = RoundDpi(header.jfif_y * scale);
        image->has_resolution = true;
    } else if (header.has_exif_resolution && (header.exif_unit == 2 || header.exif_unit == 3)) {
        const double scale = header.exif_unit == 3 ? 2.54 : 1.0;
        image->info.x_resolution = RoundDpi(header.exif_x * scale);
        image->info.y_resolution = RoundDpi(header.exif_y * scale);
        image->has_resolution = true;
    }
    return true;
}

}  // namespace

bool ProbeImage(const std::string& path, ProbedImage* image, std::string* problem) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        *problem = errno == ENOENT ? "does not exist" : std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *problem = "is a directory, not an image file";
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        *problem = std::string("cannot be opened: ") + std::strerror(errno);
        return false;
    }
    StdioByteSource source(file.get());
    return ProbeImageSource(source, image, problem);
}

bool ProbeImageSource(pellucid::ByteSource& source, ProbedImage* image, std::string* problem) {
    unsigned char magic[4] = {};
    const bool have_magic = source.ReadAt(0, magic, sizeof magic);
    *image = ProbedImage{};
    if (have_magic && magic[0] == 0xFF && magic[1] == 0xD8) return ProbeJpeg(source, image, problem);
    if (have_magic && ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M')))
        return ProbeTiff(source, image, problem);
    *problem = "is neither a JPEG nor a TIFF file";
    return false;
}

bool ProbePages(const std::vector<std::string>& paths, int32_t dpi, std::vector<ImageInfo>* pages) {
    for (const std::string& path : paths) {
        ProbedImage probed;
        std::string problem;
        if (!ProbeImage(path, &probed, &problem)) {
            Complain(path + " " + problem);
            return false;
        }
        if (dpi > 0) {
            probed.info.x_resolution = probed.info.y_resolution = dpi;
        } else if (!probed.has_resolution) {
            Complain(path + " states no resolution; give one with --dpi N");
            return false;
        } else if (probed.info.x_resolution <= 0 || probed.info.y_resolution <= 0) {
            Complain(path + " states a resolution of 0 pixels per inch; give one with --dpi N");
            return false;
        }
        pages->push_back(probed.info);
    }
    return true;
}

}  // namespace pellucid_tool
