// SPDX-License-Identifier: Apache-2.0
#include "support/readers.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/test_files.h"

namespace pellucid_test {

namespace {
// Runs outside PDF programs through the shell and turns their exit status and output into
// verdicts, fields or pixels. The command builders pass paths and passwords through Quote and give
// the line to Run, which returns the status and the captured text. The qpdf checks share one
// judgement of that result, so they tolerate the same warning. The renderers write a PPM file that
// ReadPpm loads, and Compare measures two such rasters. Failures come back as values (false, -1,
// an empty map or an empty Raster), so callers must test for them.
bool QpdfCheckCommandPasses(const std::string& command, std::string* report) {
    std::string out;
    const int status = Run(command, &out);
    if (report) *report = out;
    if (status == 0) return true;
    // This also catches the -1 that Run gives when the command could not be started.
    if (status != 3) return false;
    // Exit 3 is "succeeded with warnings": allow only the /Size one.
    std::istringstream lines(out);
    std::string line;
    int warnings = 0;
    bool only_size = true;
    while (std::getline(lines, line)) {
        if (line.find("WARNING") == std::string::npos) continue;
        ++warnings;
        if (line.find("is not one plus the highest object number") == std::string::npos) only_size = false;
    }
    // Without the count, exit 3 with no WARNING line in the output would pass, because only_size
    // starts out true.
    return warnings > 0 && only_size;
}
}  // namespace

bool QpdfCheckPasses(const std::string& pdf, std::string* report) {
    return QpdfCheckCommandPasses("qpdf --check " + Quote(pdf), report);
}

int QpdfCheckedPages(const std::string& pdf, std::string* report) {
    std::string out;
    if (!QpdfCheckCommandPasses("qpdf --check --show-npages " + Quote(pdf), &out)) {
        if (report) *report = out;
        return -1;
    }
    if (report) *report = out;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // The count shares the output with the check's own messages, so the first line made of
        // digits alone is taken: "12" gives 12, while a line with a letter, space or point is
        // passed over.
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return std::atoi(line.c_str());
    }
    // A passing check whose output has no such line ends here too, so -1 does not always mean that
    // the check failed.
    return -1;
}

bool QpdfCheckPassesWithPassword(const std::string& pdf, const std::string& password, std::string* report) {
    return QpdfCheckCommandPasses("qpdf --password=" + Quote(password) + " --check " + Quote(pdf), report);
}

bool PreflightA1b(const std::string& pdf, std::string* report) {
    const std::string jars =
        "/usr/share/java/preflight.jar:/usr/share/java/pdfbox2.jar:/usr/share/java/xmpbox.jar:"
        "/usr/share/java/javax.activation.jar:/usr/share/java/jaxb-api.jar:/usr/share/java/commons-logging.jar";
    // Both the exit status and the sentence in the output must agree. Run fills *report before it
    // is searched, and report must not be null here, unlike in the qpdf checks.
    return Run("java -cp " + jars + " org.apache.pdfbox.preflight.Validator_A1b " + Quote(pdf), report) == 0 &&
           report->find("is a valid PDF/A-1b file") != std::string::npos;
}

std::map<std::string, std::string> PdfInfo(const std::string& pdf, const std::string& extra_args) {
    std::map<std::string, std::string> fields;
    std::string out;
    // extra_args goes in unquoted so that it can hold several options; a value in it that needs
    // quoting must arrive quoted.
    if (Run("pdfinfo " + extra_args + " " + Quote(pdf) + " 2>/dev/null", &out) != 0) return fields;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first colon splits the line, so a time such as 10:20:30 stays whole in the
        // value.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        size_t start = line.find_first_not_of(' ', colon + 1);
        // A field with nothing after its colon is kept as "", since substr would throw on npos. A
        // repeated name keeps its last value.
        fields[line.substr(0, colon)] = start == std::string::npos ? "" : line.substr(start);
    }
    return fields;
}

Raster ReadPpm(const std::string& path) {
    Raster r;
    const std::string bytes = ReadFile(path);
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '6' && bytes[1] != '5')) return r;
    const bool gray = bytes[1] == '5';
    size_t at = 2;
    // Width, height and the largest sample value, in that order.
    int values[3] = {};
    for (int& v : values) {
        // Skip white space and comments between header fields.
        while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' ||
                                     bytes[at] == '\t' || bytes[at] == '#')) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            else
                ++at;
        }
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') v = v * 10 + (bytes[at++] - '0');
    }
    ++at;  // the single white-space byte before the samples
    // Only a maximum of 255 means one byte per sample on the full 8-bit scale, which the copy
    // below relies on.
    if (values[2] != 255) return r;
    const size_t samples = static_cast<size_t>(values[0]) * values[1] * (gray ? 1 : 3);
    // A truncated file gives an empty raster, because r is filled in only after this test; extra
    // bytes at the end are ignored.
    if (bytes.size() < at + samples) return r;
    r.width = values[0];
    r.height = values[1];
    r.rgb.resize(static_cast<size_t>(r.width) * r.height * 3);
    for (size_t i = 0; i < static_cast<size_t>(r.width) * r.height; ++i) {
        // A gray sample is repeated in all three channels: gray pixel 5 is byte at + 5 and fills
        // rgb[15] to rgb[17].
        for (int c = 0; c < 3; ++c)
            r.rgb[3 * i + c] = static_cast<unsigned char>(bytes[at + (gray ? i : 3 * i + c)]);
    }
    return r;
}

const char* RendererName(Renderer r) {
    switch (r) {
        case Renderer::kPoppler: return "pdftoppm";
        case Renderer::kMuPdf: return "mutool";
        case Renderer::kGhostscript: return "ghostscript";
    }
    return "?";
}

Raster RenderPage(Renderer r, const std::string& pdf, int page, int width, int height, const std::string& password) {
    // Renderer and page are in the name, the size is not: rendering the same page again at another
    // size overwrites the file.
    const std::string out = pdf + "." + RendererName(r) + "-" + std::to_string(page) + ".ppm";
    const std::string p = std::to_string(page), w = std::to_string(width), h = std::to_string(height);
    std::string command;
    switch (r) {
        case Renderer::kPoppler:
            // pdftoppm adds ".ppm" to the name it is given, so the last four characters of out are
            // cut off.
            command = "pdftoppm -singlefile -f " + p + " -l " + p + " -scale-to-x " + w + " -scale-to-y " + h +
                      (password.empty() ? "" : " -upw " + Quote(password)) + " " + Quote(pdf) + " " +
                      Quote(out.substr(0, out.size() - 4));
            break;
        case Renderer::kMuPdf:
            command = "mutool draw -q -F ppm -o " + Quote(out) + " -w " + w + " -h " + h +
                      (password.empty() ? "" : " -p " + Quote(password)) + " " + Quote(pdf) + " " + p;
            break;
        case Renderer::kGhostscript:
            command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -dFirstPage=" + p + " -dLastPage=" + p +
                      " -g" + w + "x" + h + " -dPDFFitPage" +
                      (password.empty() ? "" : " -sPDFPassword=" + Quote(password)) + " -o " + Quote(out) + " " +
                      Quote(pdf);
            break;
    }
    std::string log;
    // Stopping here keeps a file left by an earlier run from being read as this one's result.
    if (Run(command, &log) != 0) return Raster{};
    return ReadPpm(out);
}

Raster RenderPageCentres(Renderer r, const std::string& pdf, int page, int width, int height,
                         const std::string& password) {
    constexpr int kBlock = 6;
    const Raster big = RenderPage(r, pdf, page, kBlock * width, kBlock * height, password);
    // A failed render has width 0 and is caught here, as is a reader that missed the requested
    // size; the indexing below needs the exact size.
    if (big.width != kBlock * width || big.height != kBlock * height) return Raster{};
    Raster out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // For width 10, pixel x = 2, y = 1 is read from row 9, column 15 of a raster 60 wide:
            // (9 * 60 + 15) * 3 = 1665.
            const size_t from = (static_cast<size_t>(kBlock * y + kBlock / 2) * big.width + kBlock * x + kBlock / 2) * 3;
            const size_t to = (static_cast<size_t>(y) * width + x) * 3;
            for (int c = 0; c < 3; ++c) out.rgb[to + c] = big.rgb[from + c];
        }
    }
    return out;
}

Raster RenderPageAtDpi(Renderer r, const std::string& pdf, int page, int dpi, const std::string& password) {
    // The "-r" keeps these files apart from those of RenderPage; the dpi is not in the name, so
    // another resolution overwrites the file.
    const std::string out = pdf + "." + RendererName(r) + "-r" + std::to_string(page) + ".ppm";
    const std::string p = std::to_string(page), d = std::to_string(dpi);
    std::string command;
    switch (r) {
        case Renderer::kPoppler:
            command = "pdftoppm -singlefile -f " + p + " -l " + p + " -r " + d +
                      (password.empty() ? "" : " -upw " + Quote(password)) + " " + Quote(pdf) + " " +
                      Quote(out.substr(0, out.size() - 4));
            break;
        case Renderer::kMuPdf:
            command = "mutool draw -q -F ppm -o " + Quote(out) + " -r " + d +
                      (password.empty() ? "" : " -p " + Quote(password)) + " " + Quote(pdf) + " " + p;
            break;
        case Renderer::kGhostscript:
            command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -dFirstPage=" + p + " -dLastPage=" + p +
                      " -r" + d + (password.empty() ? "" : " -sPDFPassword=" + Quote(password)) + " -o " +
                      Quote(out) + " " + Quote(pdf);
            break;
    }
    if (Run(command) != 0) return Raster{};
    return ReadPpm(out);
}

Raster DecodeImage(const std::string& path) {
    const std::string out = ScratchPath("decoded-" + std::to_string(std::rand()) + ".ppm");
    // Depth 8 gives the sample maximum of 255 that ReadPpm insists on.
    if (Run("convert " + Quote(path) + " -colorspace sRGB -depth 8 ppm:" + Quote(out)) != 0) return Raster{};
    return ReadPpm(out);
}

RasterDifference Compare(const Raster& a, const Raster& b, int threshold) {
    RasterDifference d;
    // Two failed renders are both 0 x 0, and the empty() test keeps them from counting as a match.
    // When same_size is false the other fields stay 0, so check it first.
    d.same_size = a.width == b.width && a.height == b.height && !a.empty();
    if (!d.same_size) return d;
    double total = 0;
    size_t over = 0;
    const size_t pixels = static_cast<size_t>(a.width) * a.height;
    for (size_t i = 0; i < pixels; ++i) {
        bool off = false;
        for (int c = 0; c < 3; ++c) {
            const int diff = std::abs(int(a.rgb[3 * i + c]) - int(b.rgb[3 * i + c]));
            total += diff;
            // A difference equal to the threshold is still accepted, and a pixel counts once
            // however many of its channels are off.
            off = off || diff > threshold;
        }
        over += off ? 1 : 0;
    }
    // With two pixels, one channel off by 30 and a threshold of 10, mean is 30 / 6 = 5 and
    // share_over is 1 / 2.
    d.mean = total / (3.0 * pixels);
    d.share_over = static_cast<double>(over) / pixels;
    return d;
}

}  // namespace pellucid_test
