// SPDX-License-Identifier: Apache-2.0
// The documents that the Windows library writes under Wine and the Linux
// side checks: one table, written through the C interface on both sides,
// so that a document which depends on neither the moment nor the machine
// can be compared byte for byte.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/test_files.h"

namespace pellucid_test {

struct CrossPage {
    const char* fixture;
    ImageInfo info;
};

struct CrossDocument {
    const char* file;           // UTF-8 name in the output folder
    const char16_t* wide_file;  // the same name for the wide open, or null
    int32_t mode;
    const char* password;  // modes 1 and 3
    DocumentDate date;
    int32_t creator_kind;
    bool same_bytes_everywhere;  // mode 0 with a fixed date
    std::vector<CrossPage> pages;
    const char* profile = nullptr;  // mode 4: the ICC profile's Linux path
    int32_t color_kind = 0;         // mode 4
};

// Debian ghostscript's sRGB profile, for the PDF/A document.
inline const char kCrossRgbProfile[] = "/usr/share/color/icc/ghostscript/srgb.icc";

inline const std::vector<CrossDocument>& CrossDocuments() {
    static const std::vector<CrossDocument> documents = {
        {"plain-three-pages.pdf", nullptr, PELLUCID_MODE_PLAIN, nullptr, {2024, 5, 6, 7, 8, 9, 7200},
         PELLUCID_CREATOR_DEFAULT, true,
         {{"rgb.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}},
          {"gray.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 150, 150}},
          {"cmyk.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}}}},
        {"plain-seeded-west.pdf", nullptr, PELLUCID_MODE_PLAIN, nullptr, {1999, 12, 31, 23, 59, 58, -18000},
         PELLUCID_CREATOR_SYMBOL_SCAN, true,
         {{"gray.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 150, 150}}}},
        {"Seite-\xC3\xA4\xC3\xB6\xC3\xBC-\xE6\x97\xA5\xE6\x9C\xAC.pdf", u"Seite-\u00E4\u00F6\u00FC-\u65E5\u672C.pdf",
         PELLUCID_MODE_PLAIN, nullptr, {2024, 1, 2, 3, 4, 5, 0}, PELLUCID_CREATOR_DEFAULT, true,
         {{"rgb.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}}}},
        {"fax-pages.pdf", nullptr, PELLUCID_MODE_PLAIN, nullptr, {2024, 2, 29, 12, 0, 0, 19800},
         PELLUCID_CREATOR_DEFAULT, true,
         {{"cross-fax-lsb.tif", {PELLUCID_IMAGE_FAX, 200, 100, 200, 200}},
          {"cross-fax-msb.tif", {PELLUCID_IMAGE_FAX, 200, 100, 200, 200}},
          {"rgb.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}}}},
        {"encrypted.pdf", nullptr, PELLUCID_MODE_ENCRYPTED, "wine-test-password", {}, PELLUCID_CREATOR_DEFAULT,
         false,
         {{"rgb.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}},
          {"cross-fax-lsb.tif", {PELLUCID_IMAGE_FAX, 200, 100, 200, 200}},
          {"cmyk.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}}}},
        // The engine modes: Vornex.dll writes these (random identifier,
        // random salts and vectors, the time now), so only their contents
        // compare.
        {"engine-compact.pdf", nullptr, PELLUCID_MODE_HIGH_COMPRESSION, nullptr, {}, PELLUCID_CREATOR_DEFAULT, false,
         {{"rgb.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}},
          {"cross-fax-lsb.tif", {PELLUCID_IMAGE_FAX, 200, 100, 200, 200}},
          {"gray.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 150, 150}}}},
        {"engine-secure.pdf", nullptr, PELLUCID_MODE_SECURE, "wine-engine-password", {}, PELLUCID_CREATOR_DEFAULT,
         false,
         {{"rgb.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}},
          {"cross-fax-msb.tif", {PELLUCID_IMAGE_FAX, 200, 100, 200, 200}}}},
        {"engine-pdfa.pdf", nullptr, PELLUCID_MODE_PDFA, nullptr, {}, PELLUCID_CREATOR_DEFAULT, false,
         {{"rgb.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}},
          {"gray.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 150, 150}},
          {"cross-fax-lsb.tif", {PELLUCID_IMAGE_FAX, 200, 100, 200, 200}}},
         kCrossRgbProfile, 2},
    };
    return documents;
}

// The tool's share of the comparison: the arguments after the output file.
inline std::vector<std::string> CrossToolImages() { return {"rgb.jpg", "no-density.jpg"}; }
inline const char kCrossToolOptions[] = "create --dpi 96 --date 2024-05-06T07:08:09+02:00";
inline const char kCrossToolFile[] = "tool-created.pdf";

// Writes doc to folder/doc.file through the C interface; true when every
// call succeeded. folder is ASCII.
inline bool WriteCrossDocument(const CrossDocument& doc, const std::string& folder) {
    int32_t opened;
    if (doc.wide_file != nullptr) {
        std::u16string wide(folder.begin(), folder.end());
        wide += u"/";
        wide += doc.wide_file;
        opened = PellucidOpenOverWriteW(reinterpret_cast<const PellucidWChar*>(wide.c_str()), 1);
    } else {
        opened = PellucidOpenOverWrite((folder + "/" + doc.file).c_str(), 1);
    }
    bool ok = opened == PELLUCID_OK;
    ok = ok && PellucidSetupId(doc.mode, doc.password, doc.mode == PELLUCID_MODE_PLAIN ? &doc.date : nullptr,
                               doc.creator_kind) == PELLUCID_OK;
    // The library reads the profile in place until the close.
    const std::string profile = doc.profile != nullptr ? ReadFile(NativePath(doc.profile)) : "";
    if (doc.profile != nullptr) {
        const ColorProfileInfo info{doc.color_kind, static_cast<uint32_t>(profile.size()), profile.data()};
        ok = ok && !profile.empty() && PellucidSetColorProfile(&info) == PELLUCID_OK;
    }
    for (const CrossPage& page : doc.pages)
        ok = ok && PellucidFileWrite(Fixture(page.fixture).c_str(), &page.info) == PELLUCID_OK;
    return PellucidClose() == PELLUCID_OK && ok;
}

// An update of a committed PDF, on one route, followed by the page order
// query of the result. Both depend on neither the machine nor the moment,
// except for the update's modification date, which is the time of the
// close (taken in UTC on both sides, so only its digits differ).
struct CrossAppend {
    const char* base_fixture;  // the PDF to update, under tests/fixtures
    const char* file;          // the updated copy in the output folder
    bool firmware_route;
    int32_t position;
    std::vector<CrossPage> pages;
};

inline const std::vector<CrossAppend>& CrossAppends() {
    static const std::vector<CrossAppend> appends = {
        {"append-library.pdf", "appended-library.pdf", false, 1,
         {{"rgb.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}},
          {"cross-fax-lsb.tif", {PELLUCID_IMAGE_FAX, 200, 100, 200, 200}}}},
        {"append-qpdf.pdf", "appended-qpdf.pdf", true, 0,
         {{"gray.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 150, 150}}}},
    };
    return appends;
}

// The page order result that goes with an updated copy.
inline std::string CrossOrderFile(const CrossAppend& a) { return std::string(a.file) + ".order"; }

// Updates a copy of a.base_fixture in folder (ASCII) and writes the page
// order of the result beside it; true when every call answered success.
inline bool WriteCrossAppend(const CrossAppend& a, const std::string& folder) {
    const std::string pdf = folder + "/" + a.file;
    WriteFile(pdf, ReadFile(Fixture(a.base_fixture)));
    int32_t pages = 0;
    const int32_t route = a.firmware_route ? PELLUCID_APPEND_FIRMWARE : PELLUCID_APPEND_FAST;
    bool ok = PellucidAppendWriteOpen(pdf.c_str(), &pages) == route;
    for (const CrossPage& page : a.pages) {
        const std::string image = Fixture(page.fixture);
        const int32_t r = a.firmware_route ? PellucidFileAppendWriteForKestrelFirmRoute(image.c_str(), &page.info)
                                           : PellucidFileAppendWrite(image.c_str(), &page.info);
        ok = ok && r == 1;
    }
    const int32_t closed =
        a.firmware_route ? PellucidAppendCloseForKestrelFirmRoute(a.position) : PellucidAppendClose(a.position);
    ok = ok && closed == 1;

    const std::u16string wide = std::u16string(pdf.begin(), pdf.end());
    const auto count = static_cast<int32_t>(pages + static_cast<int32_t>(a.pages.size()));
    std::vector<int32_t> order(static_cast<size_t>(count > 0 ? count : 1), -1);
    ok = ok && PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(wide.c_str()), count,
                                                 order.data()) == route;
    std::string text;
    for (int32_t position : order) text += std::to_string(position) + "\n";
    WriteFile(folder + "/" + CrossOrderFile(a), text);
    return ok;
}

// An append with the password to a copy of an encrypted document of
// CrossDocuments() (RC4 through MD5 and RC4 of CryptoAPI, AES-256 through
// its SHA-2 and AES), on the firmware route's pair.
struct CrossEncryptedAppend {
    const char* base_file;  // a document of CrossDocuments() in the output folder
    const char* file;       // the updated copy in the output folder
    int32_t position;
    CrossPage page;
};

inline const std::vector<CrossEncryptedAppend>& CrossEncryptedAppends() {
    static const std::vector<CrossEncryptedAppend> appends = {
        {"encrypted.pdf", "appended-encrypted.pdf", 0, {"gray.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 150, 150}}},
        {"engine-secure.pdf", "appended-engine-secure.pdf", 1, {"gray.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 150, 150}}},
    };
    return appends;
}

inline const CrossDocument* FindCrossDocument(const std::string& file) {
    for (const CrossDocument& doc : CrossDocuments())
        if (file == doc.file) return &doc;
    return nullptr;
}

// The base document as the appended copy shows it: its pages with the new
// one at the position.
inline CrossDocument AfterEncryptedAppend(const CrossEncryptedAppend& a) {
    CrossDocument doc = *FindCrossDocument(a.base_file);
    const size_t at = a.position < 0 ? doc.pages.size() : static_cast<size_t>(a.position);
    doc.pages.insert(doc.pages.begin() + static_cast<std::ptrdiff_t>(at), a.page);
    return doc;
}

// Copies folder/a.base_file (written before) to folder/a.file and appends
// the page with the document's password; true when every call answered
// success.
inline bool WriteCrossEncryptedAppend(const CrossEncryptedAppend& a, const std::string& folder) {
    const CrossDocument* base = FindCrossDocument(a.base_file);
    if (base == nullptr) return false;
    const std::string original = ReadFile(folder + "/" + a.base_file);
    if (original.empty()) return false;
    const std::string pdf = folder + "/" + a.file;
    WriteFile(pdf, original);
    int32_t pages = 0;
    bool ok = PellucidAppendWriteOpenWithPassword(pdf.c_str(), base->password, &pages) == PELLUCID_APPEND_FIRMWARE;
    ok = ok && pages == static_cast<int32_t>(base->pages.size());
    ok = ok && PellucidFileAppendWriteForKestrelFirmRoute(Fixture(a.page.fixture).c_str(), &a.page.info) == 1;
    return PellucidAppendCloseForKestrelFirmRoute(a.position) == 1 && ok;
}

// Documents made through the document functions: written beside their
// name and moved there at the close (over an older file where replace is
// set), on the narrow or the wide create, with pages described or read
// from the file. The plain ones depend on neither the moment nor the
// machine.
struct CrossHandlePage {
    const char* fixture;
    ImageInfo info;
    bool described;  // false: the kind and size are read from the file
};

struct CrossHandleDocument {
    const char* file;           // UTF-8 name in the output folder
    const char16_t* wide_file;  // the same name for the wide create, or null
    int32_t mode;
    const char* password;  // mode 3
    DocumentDate date;     // mode 0
    PellucidDocumentInfo info;
    bool replace;  // an older file stands at the name first
    bool same_bytes_everywhere;
    std::vector<CrossHandlePage> pages;
};

inline const std::vector<CrossHandleDocument>& CrossHandleDocuments() {
    static const std::vector<CrossHandleDocument> documents = {
        {"handle-plain.pdf", nullptr, PELLUCID_MODE_PLAIN, nullptr, {2024, 7, 1, 9, 30, 0, 3600},
         {"Scans (Wine)", "Zo\xC3\xAB M\xC3\xBCller", "Fax \\ test", "scan, fax"}, false, true,
         {{"rgb.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}, true},
          {"gray.jpg", {}, false},
          {"cross-fax-lsb.tif", {PELLUCID_IMAGE_FAX, 200, 100, 200, 200}, true}}},
        {"Bericht-\xC3\xBC-\xE2\x82\xAC-\xE6\x9C\xAC.pdf", u"Bericht-\u00FC-\u20AC-\u672C.pdf", PELLUCID_MODE_PLAIN,
         nullptr, {2023, 12, 31, 23, 59, 59, -28800}, {}, true, true,
         {{"cmyk.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}, true},
          {"no-density.jpg", {}, false}}},
        // Vornex.dll writes the temporary file through the library's writer.
        {"handle-engine-secure.pdf", nullptr, PELLUCID_MODE_SECURE, "wine-handle-password", {}, {}, true, false,
         {{"rgb.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}, true},
          {"cross-fax-msb.tif", {PELLUCID_IMAGE_FAX, 200, 100, 200, 200}, true}}},
    };
    return documents;
}

// What an older file at a handle document's name holds before the close
// replaces it.
inline const char kCrossOlderFile[] = "an older file at the name";

// A whole-file write to a UTF-8 path, non-ASCII names on Windows too.
inline void WriteNamedFile(const std::string& utf8_path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(std::u8string(utf8_path.begin(), utf8_path.end())),
                      std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// folder (ASCII) and the document's name, as the wide functions take them.
inline std::u16string WideName(const std::string& folder, const char16_t* wide_file) {
    return std::u16string(folder.begin(), folder.end()) + u"/" + wide_file;
}

// Writes doc to folder/doc.file through the document functions; true when
// every call succeeded. folder is ASCII.
inline bool WriteCrossHandleDocument(const CrossHandleDocument& doc, const std::string& folder) {
    const std::string pdf = folder + "/" + doc.file;
    if (doc.replace) WriteNamedFile(pdf, kCrossOlderFile);
    PellucidCreateOptions options{};
    options.size = sizeof options;
    options.flags = doc.replace ? PELLUCID_CREATE_REPLACE : 0;
    options.mode = doc.mode;
    options.password = doc.password;
    options.date = doc.mode == PELLUCID_MODE_PLAIN ? &doc.date : nullptr;
    options.info = doc.info;
    PellucidDocument* document = nullptr;
    const std::u16string wide = doc.wide_file != nullptr ? WideName(folder, doc.wide_file) : u"";
    const int32_t created =
        doc.wide_file != nullptr
            ? PellucidDocumentCreateW(reinterpret_cast<const PellucidWChar*>(wide.c_str()), &options, &document)
            : PellucidDocumentCreate(pdf.c_str(), &options, &document);
    if (created != PELLUCID_OK) return false;
    bool ok = true;
    for (const CrossHandlePage& page : doc.pages) {
        PellucidAddOptions add{};
        add.size = sizeof add;
        add.described = page.described ? &page.info : nullptr;
        ok = ok && PellucidDocumentAddFile(document, Fixture(page.fixture).c_str(), &add) == PELLUCID_OK;
    }
    ok = PellucidDocumentClose(document, nullptr) == PELLUCID_OK && ok;
    PellucidDocumentFree(document);
    return ok;
}

// An update through the document functions of a copy of a committed PDF
// (narrow or wide name).
struct CrossHandleAppend {
    const char* base_fixture;   // the PDF to update, under tests/fixtures
    const char* file;           // the updated copy in the output folder, UTF-8
    const char16_t* wide_file;  // the same name for the wide open, or null
    int32_t position;           // -1: after the last page
    std::vector<CrossHandlePage> pages;
};

inline const std::vector<CrossHandleAppend>& CrossHandleAppends() {
    static const std::vector<CrossHandleAppend> appends = {
        {"append-library.pdf", "handle-appended.pdf", nullptr, 1,
         {{"rgb.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}, true}, {"gray.jpg", {}, false}}},
        {"append-qpdf.pdf", "Nachtrag-\xC3\xA4-\xE6\x97\xA5.pdf", u"Nachtrag-\u00E4-\u65E5.pdf", -1,
         {{"cross-fax-lsb.tif", {PELLUCID_IMAGE_FAX, 200, 100, 200, 200}, true}}},
    };
    return appends;
}

// The page counts the document answered, after the open and after the
// pages, kept beside the updated copy.
inline std::string CrossCountFile(const CrossHandleAppend& a) { return std::string(a.file) + ".count"; }

// Updates a copy of a.base_fixture in folder (ASCII) and writes the page
// counts beside it; true when every call answered success.
inline bool WriteCrossHandleAppend(const CrossHandleAppend& a, const std::string& folder) {
    const std::string pdf = folder + "/" + a.file;
    const std::string base = ReadFile(Fixture(a.base_fixture));
    if (base.empty()) return false;
    WriteNamedFile(pdf, base);
    PellucidDocument* document = nullptr;
    const std::u16string wide = a.wide_file != nullptr ? WideName(folder, a.wide_file) : u"";
    const int32_t opened =
        a.wide_file != nullptr
            ? PellucidDocumentAppendW(reinterpret_cast<const PellucidWChar*>(wide.c_str()), nullptr, &document)
            : PellucidDocumentAppend(pdf.c_str(), nullptr, &document);
    if (opened != PELLUCID_OK) return false;
    int32_t before = -1, after = -1;
    bool ok = PellucidDocumentPageCount(document, &before) == PELLUCID_OK;
    for (const CrossHandlePage& page : a.pages) {
        PellucidAddOptions add{};
        add.size = sizeof add;
        add.described = page.described ? &page.info : nullptr;
        ok = ok && PellucidDocumentAddFile(document, Fixture(page.fixture).c_str(), &add) == PELLUCID_OK;
    }
    ok = ok && PellucidDocumentPageCount(document, &after) == PELLUCID_OK;
    PellucidCloseOptions close{};
    close.size = sizeof close;
    close.flags = a.position >= 0 ? PELLUCID_CLOSE_AT_POSITION : 0;
    close.position = a.position >= 0 ? a.position : 0;
    ok = PellucidDocumentClose(document, &close) == PELLUCID_OK && ok;
    PellucidDocumentFree(document);
    WriteNamedFile(folder + "/" + CrossCountFile(a), std::to_string(before) + " " + std::to_string(after) + "\n");
    return ok;
}

// The update's modification date with its digits blanked.
inline std::string WithoutModificationTime(std::string pdf) {
    const size_t at = pdf.rfind("/ModDate (D:");
    if (at == std::string::npos) return pdf;
    for (size_t i = at + 12; i < pdf.size() && pdf[i] >= '0' && pdf[i] <= '9'; ++i) pdf[i] = '#';
    return pdf;
}

}  // namespace pellucid_test
