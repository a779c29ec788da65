// SPDX-License-Identifier: Apache-2.0
#include "image_probe.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "image/exif_orientation.h"
#include "image/jpeg_header.h"
#include "image/page_size.h"
#include "commands.h"
#include "output_file.h"
#include "head_byte_source.h"
#include "input_file.h"
#include "tiff_probe.h"

namespace pellucid_tool {
namespace {

// A value under 0.5 becomes 0 here; ProbePages refuses such a resolution unless --dpi replaces it.
int32_t RoundDpi(double value) { return static_cast<int32_t>(std::lround(value)); }

// The facts are written only after every check has passed. The problem texts begin with a verb
// because callers put the path in front.
bool ProbeJpeg(pellucid::ByteSource& source, uint32_t size, ProbedImage* image, std::string* problem) {
    pellucid::JpegHeader header;
    if (!pellucid::ReadJpegHeader(source, &header) || !header.has_frame) {
        *problem = "is not a readable JPEG file (no frame header before the image data)";
        return false;
    }
    if (header.width == 0 || header.height == 0) {
        *problem = "is a JPEG without a pixel size in its frame header";
        return false;
    }
    if (!header.has_scan_data) {
        *problem = "is a JPEG with no image data after its frame header";
        return false;
    }
    // The library refuses it too: copied, it would be a broken image.
    if (!pellucid::JpegEndsWhole(source, size, header)) {
        *problem = "is a truncated JPEG (no end-of-image marker)";
        return false;
    }
    image->info.kind = PELLUCID_IMAGE_JPEG;
    image->info.width = static_cast<int32_t>(header.width);
    image->info.height = static_cast<int32_t>(header.height);
    // JFIF density comes first, in dots per inch (1) or per centimetre (2). Other units state only
    // a pixel ratio, so EXIF gets its turn. 118 per centimetre gives 299.72, rounded to 300.
    if (header.has_jfif_density && (header.jfif_units == 1 || header.jfif_units == 2)) {
        const double scale = header.jfif_units == 2 ? 2.54 : 1.0;
        image->info.x_resolution = RoundDpi(header.jfif_x * scale);
        image->info.y_resolution = RoundDpi(header.jfif_y * scale);
        // EXIF numbers its units differently: 2 is the inch and 3 the centimetre.
        image->has_resolution = true;
    } else if (header.has_exif_resolution && (header.exif_unit == 2 || header.exif_unit == 3)) {
        const double scale = header.exif_unit == 3 ? 2.54 : 1.0;
        image->info.x_resolution = RoundDpi(header.exif_x * scale);
        image->info.y_resolution = RoundDpi(header.exif_y * scale);
        image->has_resolution = true;
    }
    // A JPEG that states no resolution is still accepted; ProbePages supplies one later.
    return true;
}

// *had_file turns true once Check has passed, so a caller can tell a file that was refused from
// one that could not be had.
bool ReadInput(const std::string& path, ProbedImage* image, std::string* problem, bool* had_file,
               std::vector<unsigned char>* keep) {
    InputFile file;
    if (!file.Check(path, problem)) return false;
    *had_file = true;
    // Image lengths are 32-bit in the document's objects: say so, rather than
    // let the page fail later as if the file had changed.
    if (file.size() > 0xFFFFFFFFull) {
        *problem = "is larger than 4 GiB (4,294,967,295 bytes), more than one page of a document can hold";
        return false;
    }
    if (!file.Open(problem)) return false;
    HeadByteSource source(file);
    // The cast loses nothing, as larger sizes were turned away above.
    const bool ok = ProbeImageSource(source, static_cast<uint32_t>(file.size()), image, problem);
    // Asked before ok is used: after a failed read the scanners may call a good file unreadable or
    // of no known kind, and that verdict is replaced here. The source remembers only that a read
    // failed and not its errno, hence the fixed EIO text.
    if (source.failed()) {
        *problem = std::string("could not be read: ") + std::strerror(EIO);
        return false;
    }
    if (ok && image->info.kind == PELLUCID_IMAGE_JPEG) {
        image->data_bytes = file.size();
        // From the head already read: the orientation decides the route.
        image->orientation = pellucid::ReadJpegOrientation(source);
        // Looking for the orientation can cause another read, so the failure is checked a second
        // time.
        if (source.failed()) {
            *problem = std::string("could not be read: ") + std::strerror(EIO);
            return false;
        }
    }
    // Only accepted files that fit in the 16 KiB head are kept; for longer ones keep is left as it
    // was.
    if (ok && keep != nullptr && source.HoldsWholeFile()) keep->assign(source.head(), source.head() + source.head_length());
    return ok;
}

}  // namespace

// Image and problem are copied out on failure as well. Any bytes in the probe are dropped with it.
bool ProbeImage(const std::string& path, ProbedImage* image, std::string* problem) {
    InputProbe probe;
    ProbeInput(path, &probe);
    *image = probe.image;
    *problem = probe.problem;
    return probe.ok;
}

void ProbeInput(const std::string& path, InputProbe* probe, bool keep_bytes) {
    *probe = InputProbe{};
    // The probe was reset just before, so one used again carries nothing over from an earlier
    // file.
    probe->ok = ReadInput(path, &probe->image, &probe->problem, &probe->had_file, keep_bytes ? &probe->bytes : nullptr);
}

bool ProbeImageSource(pellucid::ByteSource& source, uint32_t size, ProbedImage* image, std::string* problem) {
    unsigned char magic[4] = {};
    // Fails for a file shorter than four bytes, which then ends in the refusal at the bottom. A
    // failed read ends there too, and ReadInput corrects the message.
    const bool have_magic = source.ReadAt(0, magic, sizeof magic);
    *image = ProbedImage{};
    // FF D8 opens a JPEG, while II and MM are the two byte-order marks of TIFF. Nothing after
    // those marks is tested here.
    if (have_magic && magic[0] == 0xFF && magic[1] == 0xD8) return ProbeJpeg(source, size, image, problem);
    if (have_magic && ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M')))
        return ProbeTiff(source, image, problem);
    *problem = "is neither a JPEG nor a TIFF file";
    return false;
}

bool PageTooLarge(const ImageInfo& info) {
    // The library's page geometry: floor(pixels * 100 / dpi) * 72 hundredths
    // of a point.
    const auto side = [](int32_t pixels, int32_t dpi) {
        // A resolution of 0 or less counts as not too large, which avoids the division by zero.
        // The arithmetic is 64-bit because pixels * 100 can pass 32 bits. The division rounds
        // down: 60001 pixels at 300 give 20000 * 72 = 1440000, exactly the limit, and 60003 give
        // 1440072, above it.
        return dpi <= 0 ? 0 : static_cast<int64_t>(pixels) * 100 / dpi * 72;
    };
    constexpr int64_t kMostHundredths = 14400 * 100;
    return side(info.width, info.x_resolution) > kMostHundredths ||
           side(info.height, info.y_resolution) > kMostHundredths;
}

uint64_t EstimatedDocumentBytes(uint64_t existing_bytes, const ProbedPages& pages) {
    // Each page's objects and cross-reference lines take well under 2 KiB;
    // the frame (header, page tree, trailer, an ICC profile) under 64 KiB
    // plus 16 bytes a page for the page tree's list.
    constexpr uint64_t kPerPage = 2048 + 16, kFrame = 65536;
    // Ten pages with 1,000,000 bytes of data and no existing file come to 1,000,000 + 20,640 +
    // 65,536 = 1,086,176.
    return existing_bytes + pages.data_bytes + kPerPage * pages.pages.size() + kFrame;
}

bool ProbePages(const std::vector<std::string>& paths, const ResolutionChoice& choice, ProbedPages* probed) {
    return ProbePages(paths, choice, probed, {});
}

// known[i] must describe paths[i]; paths beyond its end are probed here. Pages are added to
// *probed without clearing it, and those added before a failure stay.
bool ProbePages(const std::vector<std::string>& paths, const ResolutionChoice& choice, ProbedPages* probed,
                const std::vector<InputProbe>& known) {
    size_t assumed = 0, too_large = 0;
    std::string first_assumed;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        InputProbe fresh;
        if (i >= known.size()) ProbeInput(path, &fresh);
        // A reference, so that bytes kept in a known probe are not copied.
        const InputProbe& probe = i < known.size() ? known[i] : fresh;
        if (!probe.ok) {
            Complain(path + " " + probe.problem);
            return false;
        }
        // A copy, since the resolution may be replaced below and known must not change.
        ProbedImage image = probe.image;
        // --dpi is tested first, so it also rescues a file that states 0, as the complaint below
        // advises.
        if (choice.dpi > 0) {
            image.info.x_resolution = image.info.y_resolution = choice.dpi;
        } else if (!image.has_resolution) {
            const int32_t dpi = choice.default_dpi > 0 ? choice.default_dpi : kAssumedDpi;
            image.info.x_resolution = image.info.y_resolution = dpi;
            // Only images that take the built-in value are counted; a default chosen by the user
            // needs no note.
            if (choice.default_dpi == 0 && assumed++ == 0) first_assumed = path;
        } else if (image.info.x_resolution <= 0 || image.info.y_resolution <= 0) {
            Complain(path + " states a resolution of 0 pixels per inch; give one with --dpi N");
            return false;
        }
        // The library's own rule: a page whose size cannot be written.
        if (!pellucid::IsSoundPageSize(image.info)) {
            Complain(path + " gives no usable page size: " + std::to_string(image.info.width) + " x " +
                     std::to_string(image.info.height) + " pixels at " + std::to_string(image.info.x_resolution) +
                     " x " + std::to_string(image.info.y_resolution) +
                     " pixels per inch is under 0.01 inch or too large a page; give another resolution with --dpi N");
            return false;
        }
        // The count goes up for every such page, but only the first three are named: five give
        // three warnings and then "2 more". A warning does not stop the job.
        if (PageTooLarge(image.info) && too_large++ < 3) {
            Complain("warning: " + path + " makes a page larger than 200 inches (" +
                     std::to_string(image.info.width / image.info.x_resolution) + " x " +
                     std::to_string(image.info.height / image.info.y_resolution) + " in at " +
                     std::to_string(image.info.x_resolution) + " x " + std::to_string(image.info.y_resolution) +
                     " dpi), which PDF 1.4 readers refuse; give its resolution with --dpi N");
        }
        probed->data_bytes += image.data_bytes;
        probed->pages.push_back(image.info);
    }
    if (too_large > 3)
        Complain("warning: " + std::to_string(too_large - 3) + " more pages are larger than 200 inches");
    if (assumed > 0 && !choice.quiet) {
        // Written after the loop, so many images share one note and a job that failed gives none.
        // quiet silences this note but not the size warnings.
        Complain("note: " + (assumed == 1 ? first_assumed + " states" : std::to_string(assumed) + " images (the first " + first_assumed + ") state") +
                 " no resolution; taken as " + std::to_string(kAssumedDpi) +
                 " dpi (--default-dpi N or --dpi N chooses another)");
    }
    return true;
}

}  // namespace pellucid_tool
