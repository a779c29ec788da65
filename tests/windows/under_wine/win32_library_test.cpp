// SPDX-License-Identifier: Apache-2.0
// Pellucid.dll as a Windows program sees it: plain __stdcall exports found
// by name, files held without sharing, read-only files refused, wide paths
// with non-ASCII names, and the C runtime's time zone in undated documents.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "pellucid.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

// These are the undecorated names that a program passes to GetProcAddress. An export that is added
// to this list is checked for both its plain and its decorated form.
const char* const kExports[] = {
    "PellucidOpen",
    "PellucidOpenOverWrite",
    "PellucidOpenOverWriteW",
    "PellucidSetup",
    "PellucidSetupId",
    "PellucidSetColorProfile",
    "PellucidFileWrite",
    "PellucidClose",
    "PellucidAppendWriteOpen",
    "PellucidAppendWriteOpenW",
    "PellucidFileAppendWrite",
    "PellucidFileAppendWriteForKestrelFirmRoute",
    "PellucidAppendClose",
    "PellucidAppendCloseForKestrelFirmRoute",
    "PellucidGetPageOrderToBinaryOrder",
};

// The description that goes with rgb.jpg wherever a test writes that page. The library takes it by
// pointer next to the file's path.
const ImageInfo kRgb{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};
const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};

// A handle held the way another program would hold the file: no sharing.
struct HeldFile {
    // INVALID_HANDLE_VALUE when the file could not be opened. The constructor does not report
    // that, so a test has to assert on the handle before it relies on the file being held.
    HANDLE handle;
    // The share mode 0 makes every later open of the file fail with a sharing violation until this
    // handle is closed. OPEN_EXISTING means that the file must be written first; holding it never
    // creates it.
    explicit HeldFile(const std::string& path)
        : handle(::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr)) {}
    ~HeldFile() {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

// Each char becomes one wchar_t without any decoding, which is right for ASCII alone. A path with
// other characters has to be written as a wide literal, as the non-ASCII test does for its file
// name.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

TEST(Win32Library, ExportsThePlainStdcallNamesAndStartsIdle) {
    HMODULE dll = ::LoadLibraryA("Pellucid.dll");
    ASSERT_NE(dll, nullptr);
    for (const char* name : kExports) {
        EXPECT_NE(::GetProcAddress(dll, name), nullptr) << name;
        // 32-bit compilers decorate a __stdcall function as _Name@bytes, for example
        // _PellucidOpen@4. If such a name were exported, the plain lookup could fail for programs
        // that load the DLL at run time.
        const std::string decorated = std::string("_") + name + "@4";
        EXPECT_EQ(::GetProcAddress(dll, decorated.c_str()), nullptr) << decorated;
    }

    // Called the way a program that loads the DLL at run time calls it.
    using Close = int32_t(__stdcall*)(void);
    using OpenOverWrite = int32_t(__stdcall*)(const char*, int32_t);
    using SetupId = int32_t(__stdcall*)(int32_t, const char*, const DocumentDate*, int32_t);
    using FileWrite = int32_t(__stdcall*)(const char*, const ImageInfo*);
    // GetProcAddress returns a generic function pointer. The step through void* avoids the
    // compiler's warning about casts between unlike function types; the __stdcall in the alias
    // must match the DLL, or the stack would be off after the call.
    auto close = reinterpret_cast<Close>(reinterpret_cast<void*>(::GetProcAddress(dll, "PellucidClose")));
    auto open = reinterpret_cast<OpenOverWrite>(reinterpret_cast<void*>(::GetProcAddress(dll, "PellucidOpenOverWrite")));
    auto setup = reinterpret_cast<SetupId>(reinterpret_cast<void*>(::GetProcAddress(dll, "PellucidSetupId")));
    auto write = reinterpret_cast<FileWrite>(reinterpret_cast<void*>(::GetProcAddress(dll, "PellucidFileWrite")));
    EXPECT_EQ(close(), 0) << "a freshly loaded library has no document open";
    const std::string pdf = ScratchPath("loaded.pdf");
    // The calls have a fixed order: open, setup, one write for each page, close. Each answers 1
    // for success, and close answers 0 when there was nothing to finish, as just above.
    EXPECT_EQ(open(pdf.c_str(), 1), 1);
    EXPECT_EQ(setup(0, nullptr, &kDate, 1), 1);
    EXPECT_EQ(write(Fixture("rgb.jpg").c_str(), &kRgb), 1);
    EXPECT_EQ(close(), 1);
    // Nine bytes are compared, one more than the version needs, so that the carriage return ending
    // the header line is checked as well.
    EXPECT_EQ(ReadFile(pdf).substr(0, 9), "%PDF-1.4\r");
    ::FreeLibrary(dll);
}

TEST(Win32Library, TheOpenOutputIsHeldWithoutSharing) {
    const std::string pdf = ScratchPath("held.pdf");
    ASSERT_EQ(PellucidOpen(pdf.c_str()), 1);
    // This open allows every kind of sharing, so it can be refused only because of how the library
    // holds the file.
    HANDLE other = ::CreateFileA(pdf.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    // The code tells a sharing refusal from other failures, such as a missing file, which would
    // give INVALID_HANDLE_VALUE too.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
    // The library refuses its own file too: a page cannot be its output.
    ASSERT_EQ(PellucidSetupId(0, nullptr, &kDate, 1), 1);
    // Setup has to succeed first; otherwise a 0 here could just mean that the document was not
    // ready for pages.
    EXPECT_EQ(PellucidFileWrite(pdf.c_str(), &kRgb), 0);
    PellucidClose();
}

TEST(Win32Library, FilesHeldByAnotherProgramAreRefusedAndKept) {
    const std::string existing = ScratchPath("existing.pdf");
    WriteFile(existing, "keep these bytes");
    const std::string image = ScratchPath("page.jpg");
    WriteFile(image, ReadFile(Fixture("rgb.jpg")));
    {
        // Both files stay held to the end of this block. The check of the kept bytes stands after
        // it, since reading the file would itself be refused while it is held.
        HeldFile held_pdf(existing);
        HeldFile held_image(image);
        ASSERT_NE(held_pdf.handle, INVALID_HANDLE_VALUE);
        ASSERT_NE(held_image.handle, INVALID_HANDLE_VALUE);

        EXPECT_EQ(PellucidOpenOverWrite(existing.c_str(), 1), 0) << "replacing a held file is refused";
        // Closing after the refused open leaves the library idle if the open had succeeded after
        // all, so that the next calls are judged on their own.
        PellucidClose();
        int32_t pages = -1;
        // The append functions answer with a specific error code, where PellucidOpen and its
        // relatives answer just 0 or 1.
        EXPECT_EQ(PellucidAppendWriteOpen(existing.c_str(), &pages), PELLUCID_E_OPEN_FILE);
        const std::wstring wide = Widen(existing);
        int32_t order[1] = {-1};
        EXPECT_EQ(PellucidGetPageOrderToBinaryOrder(wide.c_str(), 1, order), PELLUCID_E_OPEN_FILE);

        const std::string pdf = ScratchPath("out.pdf");
        // The output is a new file that nobody holds, so the held image is the one reason left for
        // the page to be refused.
        ASSERT_EQ(PellucidOpen(pdf.c_str()), 1);
        ASSERT_EQ(PellucidSetupId(0, nullptr, &kDate, 1), 1);
        EXPECT_EQ(PellucidFileWrite(image.c_str(), &kRgb), 0) << "a held image is refused";
        PellucidClose();
    }
    EXPECT_EQ(ReadFile(existing), "keep these bytes");
}

TEST(Win32Library, AReadOnlyFileIsNotReplaced) {
    const std::string pdf = ScratchPath("read-only.pdf");
    WriteFile(pdf, "old");
    // The attribute is set after the file is written, since it would block the write. It is taken
    // off again before the end, because Windows does not delete read-only files and the scratch
    // folder could not be cleared.
    ASSERT_TRUE(::SetFileAttributesA(pdf.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 0);
    PellucidClose();  // in case it was opened after all
    int32_t pages = -1;
    EXPECT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &pages), PELLUCID_E_OPEN_FILE);
    ::SetFileAttributesA(pdf.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFile(pdf), "old");
}

TEST(Win32Library, WidePathsWithNonAsciiNames) {
    // German and Japanese letters share one name so that a detour through a narrow code page
    // shows: Windows-1252, for one, has no place for the last two characters.
    const std::wstring pdf = Widen(ScratchDir()) + L"\\\u00C4rger-\u00DF-\u65E5\u672C.pdf";
    // Overwrite is 0 and the open still succeeds because no file of that name exists yet. The same
    // call further down fails once the document is there.
    ASSERT_EQ(PellucidOpenOverWriteW(pdf.c_str(), 0), 1);
    ASSERT_EQ(PellucidSetupId(0, nullptr, &kDate, 1), 1);
    ASSERT_EQ(PellucidFileWrite(Fixture("rgb.jpg").c_str(), &kRgb), 1);
    ASSERT_EQ(PellucidClose(), 1);

    // Opening without sharing succeeds only if nobody else has the file open, so this also proves
    // that PellucidClose let go of it.
    HANDLE h = ::CreateFileW(pdf.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The size is a rough lower bound that a document with an embedded JPEG exceeds; it is not an
    // exact expectation.
    EXPECT_GT(::GetFileSize(h, nullptr), 1000u);
    ::CloseHandle(h);
    EXPECT_EQ(PellucidOpenOverWriteW(pdf.c_str(), 0), 0) << "the file exists and overwrite is 0";
    EXPECT_EQ(PellucidOpenOverWriteW(L"", 1), 0);
}

TEST(Win32Library, UndatedDocumentsCarryTheStandardTimeOffsetOfTheRuntime) {
    struct Case {
        const char* tz;
        const char* suffix;
    };
    // TZ counts hours west of UTC as positive, so the signs turn around: XYZ-3 lies three hours
    // east and gives +03'00', while EST5EDT lies five hours west and gives -05'00'.
    const Case cases[] = {
        {"TZ=XYZ-3", "+03'00'"},
        {"TZ=EST5EDT", "-05'00'"},  // daylight saving time is not applied
        {"TZ=IST-5:30", "+05'30'"},
        {"TZ=UTC0", "Z)"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::_putenv(c.tz), 0);
        const std::string pdf = ScratchPath("undated.pdf");
        ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
        // Setup without a date makes the library take the time itself. No page follows, so the
        // result of the close is not checked; the text written up to then already holds the date.
        ASSERT_EQ(PellucidSetup(0, nullptr), 1);
        PellucidClose();
        const std::string text = ReadFile(pdf);
        const size_t at = text.find("/CreationDate (D:");
        ASSERT_NE(at, std::string::npos) << text;
        // The offset skips the 17 characters of "/CreationDate (D:" and the 14 digits of year to
        // second: 17 + 14 = 31. What follows there is the zone.
        EXPECT_EQ(text.substr(at + 31, std::string(c.suffix).size()), c.suffix) << c.tz << "\n" << text;
    }
    ::_putenv("TZ=");
}

// The identifier mixes the Windows user, computer, clock, tick count,
// processor and disk facts; an encrypted document carries it as its /ID.
TEST(Win32Library, EveryOpenGetsItsOwnIdentifier) {
    // Writes a whole encrypted document and returns the first 32 characters of its /ID, or an
    // empty string when none is found. The document must be encrypted, as that is the kind that
    // carries the identifier.
    auto identifier_of = [](const std::string& name) {
        const std::string pdf = ScratchPath(name);
        EXPECT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
        EXPECT_EQ(PellucidSetupId(PELLUCID_MODE_ENCRYPTED, "secret", nullptr, 1), 1);
        EXPECT_EQ(PellucidFileWrite(Fixture("rgb.jpg").c_str(), &kRgb), 1);
        EXPECT_EQ(PellucidClose(), 1);
        const std::string text = ReadFile(pdf);
        const size_t at = text.find("/ID");
        // When "/ID" is missing, at is npos, and a search from npos finds nothing either, so the
        // line below can test both results at once.
        const size_t open = text.find('<', at);
        return at == std::string::npos || open == std::string::npos ? std::string() : text.substr(open + 1, 32);
    };
    const std::string first = identifier_of("same.pdf");
    ::Sleep(20);
    // The same file name is used again, so the path cannot explain a difference. The pause of 20
    // ms before it is longer than the usual step of the tick count, about 16 ms.
    const std::string second = identifier_of("same.pdf");
    // Thirty-two hex digits are 16 bytes. This is asserted first because two failed lookups would
    // return empty strings, which say nothing about identifiers.
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_NE(first, second);
}
