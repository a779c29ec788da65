// SPDX-License-Identifier: Apache-2.0
// Real PDF readers as test oracles: qpdf checks structure, pdfinfo reports
// pages, and pdftoppm (poppler), mutool (MuPDF) and Ghostscript render
// pages that are compared with the source images' pixels.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pellucid_test {

// "qpdf --check passes": exit 0, or exit 3 whose only warning is the one the
// library's /Size convention causes. *report receives qpdf's output.
bool QpdfCheckPasses(const std::string& pdf, std::string* report = nullptr);
// The same for an encrypted document, opened with password.
bool QpdfCheckPassesWithPassword(const std::string& pdf, const std::string& password,
                                 std::string* report = nullptr);

// The page count qpdf gives in the run of a check that passes (as
// QpdfCheckPasses), or -1 when the check fails.
int QpdfCheckedPages(const std::string& pdf, std::string* report = nullptr);

// Apache PDFBox Preflight's PDF/A-1b validation passes; *report receives
// its output.
bool PreflightA1b(const std::string& pdf, std::string* report);

// pdfinfo's fields ("Pages", "Page size", ...); empty when it failed.
std::map<std::string, std::string> PdfInfo(const std::string& pdf, const std::string& extra_args = "");

// An 8-bit RGB raster.
struct Raster {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // width * height * 3
    bool empty() const { return rgb.empty(); }
};

Raster ReadPpm(const std::string& path);  // P6 or P5 (gray is widened)

enum class Renderer { kPoppler, kMuPdf, kGhostscript };
const char* RendererName(Renderer r);
// Renders page (1-based) at exactly width x height pixels. password, when
// not empty, opens an encrypted document.
Raster RenderPage(Renderer r, const std::string& pdf, int page, int width, int height,
                  const std::string& password = "");

// The page rendered at six device pixels for each of width x height
// pixels, and the centre of each six by six block taken: the readers place
// a picture's pixels on the device grid each with its own rounding, which
// moves a block's edge by a device pixel but never its centre, so a page
// drawn without loss gives the picture's own pixels.
Raster RenderPageCentres(Renderer r, const std::string& pdf, int page, int width, int height,
                         const std::string& password = "");

// Renders page (1-based) at dpi pixels per inch, following the page's
// /Rotate (Ghostscript's fit to a given size turns pages of its own accord).
Raster RenderPageAtDpi(Renderer r, const std::string& pdf, int page, int dpi, const std::string& password = "");

// The image file decoded to RGB by ImageMagick.
Raster DecodeImage(const std::string& path);

struct RasterDifference {
    double mean = 0;            // mean absolute difference per channel, 0-255
    double share_over = 0;      // share of pixels with a channel off by more than the threshold
    bool same_size = false;
};
RasterDifference Compare(const Raster& a, const Raster& b, int threshold);

}  // namespace pellucid_test
