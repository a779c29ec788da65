// SPDX-License-Identifier: Apache-2.0
// The document functions as a Windows program meets them: a new document
// stands under a temporary name beside its target until a close that
// succeeds moves it there; an existing file is replaced only when asked,
// and one another program holds is refused before anything is written;
// an abandoned or killed document leaves nothing; a failure names its
// cause, with Windows' own words for a system error.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pellucid.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

// Runs documents through create, add, close, cancel and free, and after each path compares the
// answer codes, the last error's text and the names left in the folder. Paths are kept as UTF-8
// and turned into UTF-16 for the wide calls, and folder listings come back as UTF-8, so names
// compare byte for byte. A listing is taken while a document is open, to see the temporary file,
// and again after the free, to see what remains. Errors are read on the thread that made the
// failing call, and a document's own error before the document is freed.
const ImageInfo kRgb{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};
const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};

// The first call has no buffer and returns the length needed, the second fills a string of that
// length. The byte count is passed, so no terminator is counted: the two bytes C3 A9 give a string
// of length 1. An empty name makes both calls return 0 and gives an empty string, which the test
// of refused names relies on.
std::wstring Wide(const std::string& utf8) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// The reverse of Wide, with the same two calls. One UTF-16 unit may need up to three bytes, so the
// length must be asked for: U+20AC gives 3. The last two arguments have to be null for CP_UTF8, or
// the conversion fails.
std::string Utf8(const std::wstring& wide) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// The names in a folder (UTF-8, sorted), as Windows lists them.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    // The first call already fills in an entry, so the loop below handles that one before it asks
    // for the next.
    HANDLE h = ::FindFirstFileW((Wide(folder) + L"\\*").c_str(), &found);
    // A folder that cannot be listed gives the same empty result as an empty one, so a check for
    // emptiness means something only when the folder exists.
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(Utf8(name));
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    // Windows promises no order for a listing; sorting lets callers compare whole vectors.
    std::sort(names.begin(), names.end());
    return names;
}

// ".pellucid-" and six lower-case letters or digits.
bool IsTemporaryName(const std::string& name) {
    // The prefix has 10 characters, and 10 + 6 = 16. The size is tested first, so that begin() +
    // 10 below lies inside the string. ".pellucid-a1b2c3" passes, ".pellucid-A1b2c3" fails on its
    // capital.
    if (name.size() != 16 || name.rfind(".pellucid-", 0) != 0) return false;
    return std::all_of(name.begin() + 10, name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// A folder of its own in the test's scratch folder, for listing; with
// Windows' separators, as a Windows program names it.
std::string Folder(const std::string& name) {
    std::string folder = ScratchPath(name);
    // The whole path is converted, not just the last part, because tests search error messages for
    // the path in exactly this spelling.
    std::replace(folder.begin(), folder.end(), '/', '\\');
    ::CreateDirectoryW(Wide(folder).c_str(), nullptr);
    return folder;
}

// The braces zero the fields that are not set here, and size tells the library how large the
// caller's struct is. The date is held by pointer; kDate lives as long as the program, so the
// returned copy stays valid.
PellucidCreateOptions CreateOptions(int32_t flags) {
    PellucidCreateOptions options{};
    options.size = sizeof options;
    options.flags = flags;
    options.date = &kDate;
    return options;
}

// Holds the address of the image description, not a copy, so an info passed by a caller must
// outlive the options. The default points at kRgb, which lasts for the whole run.
PellucidAddOptions Described(const ImageInfo* info = &kRgb) {
    PellucidAddOptions options{};
    options.size = sizeof options;
    options.described = info;
    return options;
}

// The calling thread's last error.
struct LastError {
    int32_t code;
    std::string message;
};
// Must run on the thread whose call failed. The text is copied out of the local buffer, so the
// result stays readable after later calls and after the document is freed.
LastError ThreadError() {
    char message[1024];
    const int32_t code = PellucidLastError(message, sizeof message);
    return {code, message};
}
// The same for one document, whichever thread asks; the document must not have been freed yet.
LastError DocumentError(const PellucidDocument* document) {
    char message[1024];
    const int32_t code = PellucidDocumentLastError(document, message, sizeof message);
    return {code, message};
}

// Windows' own words for a system error, as the library quotes them.
std::string SystemText(DWORD code) {
    char text[512];
    // No arguments are passed for placeholders such as %1, so IGNORE_INSERTS is needed to leave
    // them in the text untouched. On failure n is 0 and the result is an empty string.
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                               sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.' || text[n - 1] == ' ')) --n;
    // System messages usually end in a full stop and a line break, which the loop above cuts off:
    // "Denied.\r\n" becomes "Denied", fit to stand inside brackets in a longer message.
    return std::string(text, n);
}

// A handle held the way another program would hold the file.
struct HeldFile {
    HANDLE handle;
    // The share argument says what others may do while this handle is open: 0 shuts them out,
    // FILE_SHARE_READ lets them read but not write, delete or replace. A refused open does not
    // throw; it leaves INVALID_HANDLE_VALUE for the test to look at.
    HeldFile(const std::string& path, DWORD share)
        : handle(::CreateFileW(Wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr)) {}
    ~HeldFile() {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

}  // namespace

// GetProcAddress wants the exact exported name. A 32-bit stdcall function exported in its
// decorated form, such as _PellucidDocumentFree@4, would not be found by the plain names used
// here.
TEST(Win32Documents, TheDocumentFunctionsAreFoundByTheirPlainNamesAndCalledAsStdcall) {
    HMODULE dll = ::LoadLibraryA("Pellucid.dll");
    ASSERT_NE(dll, nullptr);
    const char* const names[] = {"PellucidLastError",       "PellucidDocumentCreate",    "PellucidDocumentCreateW",
                                 "PellucidDocumentAppend",  "PellucidDocumentAppendW",   "PellucidDocumentAddFile",
                                 "PellucidDocumentAddMemory", "PellucidDocumentPageCount", "PellucidDocumentClose",
                                 "PellucidDocumentCancel",  "PellucidDocumentFree",      "PellucidDocumentLastError"};
    for (const char* name : names) EXPECT_NE(::GetProcAddress(dll, name), nullptr) << name;

    // Through pointers of the declared types: an argument size that the
    // DLL's own cleanup of the stack disagrees with would not come back.
    auto find = [dll](const char* name) { return reinterpret_cast<void*>(::GetProcAddress(dll, name)); };
    using Create = int32_t(__stdcall*)(const wchar_t*, const PellucidCreateOptions*, PellucidDocument**);
    using AddMemory = int32_t(__stdcall*)(PellucidDocument*, const void*, uint32_t, const PellucidAddOptions*);
    using PageCount = int32_t(__stdcall*)(const PellucidDocument*, int32_t*);
    using Close = int32_t(__stdcall*)(PellucidDocument*, const PellucidCloseOptions*);
    using Free = void(__stdcall*)(PellucidDocument*);
    using LastErrorOf = int32_t(__stdcall*)(const PellucidDocument*, char*, int32_t);
    // These casts are not checked by the compiler, so the aliases above must agree with the
    // library's declarations in argument types and calling convention.
    auto create = reinterpret_cast<Create>(find("PellucidDocumentCreateW"));
    auto add_memory = reinterpret_cast<AddMemory>(find("PellucidDocumentAddMemory"));
    auto page_count = reinterpret_cast<PageCount>(find("PellucidDocumentPageCount"));
    auto close = reinterpret_cast<Close>(find("PellucidDocumentClose"));
    auto free_document = reinterpret_cast<Free>(find("PellucidDocumentFree"));
    auto last_error = reinterpret_cast<LastErrorOf>(find("PellucidDocumentLastError"));
    // Stops before a missing function would be called through a null pointer.
    ASSERT_TRUE(create && add_memory && page_count && close && free_document && last_error);

    const std::string pdf = ScratchPath("loaded.pdf");
    const std::string jpeg = ReadFile(Fixture("rgb.jpg"));
    const PellucidCreateOptions options = CreateOptions(0);
    const PellucidAddOptions page = Described();
    PellucidDocument* document = nullptr;
    ASSERT_EQ(create(Wide(pdf).c_str(), &options, &document), PELLUCID_OK);
    EXPECT_EQ(add_memory(document, jpeg.data(), static_cast<uint32_t>(jpeg.size()), &page), PELLUCID_OK);
    // The 10 is the length of the text without its terminator. The code is kept, because the
    // document's last error must answer with the same one.
    const int32_t refused = add_memory(document, "not a JPEG", 10, &page);
    EXPECT_NE(refused, PELLUCID_OK);
    char message[256] = "";
    EXPECT_EQ(last_error(document, message, sizeof message), refused);
    EXPECT_STRNE(message, "");
    // Starts at -1 so that the 1 below must come from the call. It also shows that the refused
    // bytes added no page.
    int32_t count = -1;
    EXPECT_EQ(page_count(document, &count), PELLUCID_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(close(document, nullptr), PELLUCID_OK);
    free_document(document);
    // Nine characters: the eight of %PDF-1.4 and the carriage return after them.
    EXPECT_EQ(ReadFile(pdf).substr(0, 9), "%PDF-1.4\r");
    ::FreeLibrary(dll);
}

// Narrow and wide names, ASCII and not: until the close the folder holds
// only the temporary file, which no other program opens; after it, only
// the document.
TEST(Win32Documents, TheDocumentAppearsAtItsNameOnlyAtTheClose) {
    struct Case {
        const char* folder;  // UTF-8
        const char* file;    // UTF-8
        bool wide;
    };
    // Names outside ASCII go through the wide function. They are written as UTF-8 bytes, the form
    // in which Entries returns them, so the file name can be compared directly after the close.
    const Case cases[] = {
        {"narrow", "plain.pdf", false},
        {"wide", "plain-wide.pdf", true},
        {"Ordner-\xC3\xA4\xC3\xB6-\xE6\x97\xA5\xE6\x9C\xAC", "Bericht-\xC3\xBC-\xE2\x82\xAC-\xE6\x9C\xAC.pdf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string folder = Folder(c.folder);
        const std::string pdf = folder + "\\" + c.file;
        const PellucidCreateOptions options = CreateOptions(0);
        PellucidDocument* document = nullptr;
        ASSERT_EQ(c.wide ? PellucidDocumentCreateW(Wide(pdf).c_str(), &options, &document)
                         : PellucidDocumentCreate(pdf.c_str(), &options, &document),
                  PELLUCID_OK);
        const PellucidAddOptions page = Described();
        ASSERT_EQ(PellucidDocumentAddFile(document, Fixture("rgb.jpg").c_str(), &page), PELLUCID_OK);

        const std::vector<std::string> during = Entries(folder);
        // Ends the test when the list is empty, since the next line reads its first element.
        ASSERT_EQ(during.size(), 1u);
        EXPECT_TRUE(IsTemporaryName(during[0])) << during[0];
        // This open permits all three kinds of sharing, so a refusal stems from how the library
        // holds the file and not from what is asked for here.
        HANDLE other = ::CreateFileW(Wide(folder + "\\" + during[0]).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "the temporary file is not shared";
        if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);

        ASSERT_EQ(PellucidDocumentClose(document, nullptr), PELLUCID_OK);
        // A close ends the document but does not release it: it still answers a second close with
        // its own code, and it has to be freed afterwards.
        EXPECT_EQ(PellucidDocumentClose(document, nullptr), PELLUCID_E_CLOSED);
        PellucidDocumentFree(document);
        EXPECT_EQ(Entries(folder), std::vector<std::string>{c.file});
        // Sharing nothing makes this open fail if a handle that reads or writes the file is still
        // open, so success shows that the library has let go.
        HANDLE h = ::CreateFileW(Wide(pdf).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << "not held after the close";
        EXPECT_GT(::GetFileSize(h, nullptr), 1000u);
        ::CloseHandle(h);
    }
}

// What stands at the name: replaced at the close when asked, refused at the
// create otherwise, and in every refusal left as it was with nothing beside.
TEST(Win32Documents, AnExistingFileIsReplacedOnlyWhenAskedAndWhenNoOneHoldsIt) {
    enum class There { kFile, kReadOnlyFile, kFolder, kHeld, kHeldByAReader };
    struct Case {
        const char* name;
        There there;
        int32_t flags;
        int32_t create;       // the answer of the create
        const char* message;  // a part of the refusal's message
    };
    // The replace flag decides which check answers. Without it, whatever stands at the name, file
    // or folder, is reported as existing; with it, the refusal names what prevents the
    // replacement: the read-only mark, a folder, or another handle.
    const Case cases[] = {
        {"replaced", There::kFile, PELLUCID_CREATE_REPLACE, PELLUCID_OK, nullptr},
        {"kept", There::kFile, 0, PELLUCID_E_EXISTS, "the file exists"},
        {"read-only", There::kReadOnlyFile, PELLUCID_CREATE_REPLACE, PELLUCID_E_OPEN_FILE, "read-only"},
        {"folder", There::kFolder, PELLUCID_CREATE_REPLACE, PELLUCID_E_OPEN_FILE, "is a folder"},
        {"folder-kept", There::kFolder, 0, PELLUCID_E_EXISTS, "the file exists"},
        {"held", There::kHeld, PELLUCID_CREATE_REPLACE, PELLUCID_E_OPEN_FILE, "in use by another program"},
        {"held-by-reader", There::kHeldByAReader, PELLUCID_CREATE_REPLACE, PELLUCID_E_OPEN_FILE,
         "in use by another program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Folder(c.name);
        const std::string pdf = folder + "\\target.pdf";
        if (c.there == There::kFolder) {
            ASSERT_TRUE(::CreateDirectoryA(pdf.c_str(), nullptr));
        } else {
            WriteFile(pdf, "the old bytes");
        }
        if (c.there == There::kReadOnlyFile) {
            ASSERT_TRUE(::SetFileAttributesA(pdf.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        {
            // The block ends the hold before the old bytes are read back further down; with share
            // 0 that read would be refused as well.
            std::optional<HeldFile> held;
            if (c.there == There::kHeld || c.there == There::kHeldByAReader) {
                // Built in place, so there is one object and the handle is closed once. The
                // reader's case shares reading, yet the file still cannot be replaced, because
                // deletion is not shared.
                held.emplace(pdf, c.there == There::kHeldByAReader ? FILE_SHARE_READ : 0);
                ASSERT_NE(held->handle, INVALID_HANDLE_VALUE);
            }
            const PellucidCreateOptions options = CreateOptions(c.flags);
            PellucidDocument* document = nullptr;
            ASSERT_EQ(PellucidDocumentCreate(pdf.c_str(), &options, &document), c.create);
            if (c.create != PELLUCID_OK) {
                EXPECT_EQ(document, nullptr);
                // A refused create gives out no document, so its reason can be had from the thread
                // alone.
                const LastError error = ThreadError();
                EXPECT_EQ(error.code, c.create);
                EXPECT_NE(error.message.find(pdf), std::string::npos) << error.message;
                EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
            } else {
                const PellucidAddOptions page = Described();
                ASSERT_EQ(PellucidDocumentAddFile(document, Fixture("rgb.jpg").c_str(), &page), PELLUCID_OK);
                EXPECT_EQ(ReadFile(pdf), "the old bytes") << "replaced only at the close";
                EXPECT_EQ(PellucidDocumentClose(document, nullptr), PELLUCID_OK);
                PellucidDocumentFree(document);
            }
        }
        // Taken after the free or the refusal. Folders are listed too, so this also shows that a
        // folder at the name is still there.
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"target.pdf"});
        ::SetFileAttributesA(pdf.c_str(), FILE_ATTRIBUTE_NORMAL);
        // A folder has no bytes to compare; the listing above is its whole check.
        if (c.there == There::kFolder) continue;
        const std::string after = ReadFile(pdf);
        if (c.create == PELLUCID_OK)
            EXPECT_EQ(after.substr(0, 9), "%PDF-1.4\r");
        else
            EXPECT_EQ(after, "the old bytes");
    }
}

// Names that cannot be a new file's are refused by the create, each with
// its reason, and leave nothing behind.
TEST(Win32Documents, NamesThatCannotBeAFilesAreRefusedAtTheCreate) {
    const std::string folder = Folder("out");
    struct Case {
        std::string path;
        const char* message;
    };
    // Both separators are tried at the end of the name, since Windows accepts either. The last
    // case fails on the missing parent folder, which the create does not make.
    const Case cases[] = {
        {"", "the name cannot be a file's"},
        {folder + "\\", "is a folder"},
        {folder + "/", "is a folder"},
        {folder + "\\no-such-folder\\new.pdf", "its folder does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PellucidDocument* document = nullptr;
        EXPECT_EQ(PellucidDocumentCreate(c.path.c_str(), nullptr, &document), PELLUCID_E_OPEN_FILE);
        EXPECT_EQ(document, nullptr);
        EXPECT_NE(ThreadError().message.find(c.message), std::string::npos) << ThreadError().message;
        // The wide function must give the same code and reason as the narrow one. The empty path
        // goes through Wide as an empty string.
        EXPECT_EQ(PellucidDocumentCreateW(Wide(c.path).c_str(), nullptr, &document), PELLUCID_E_OPEN_FILE);
        EXPECT_NE(ThreadError().message.find(c.message), std::string::npos) << ThreadError().message;
    }
    // The streamed part is evaluated only when the check fails, and then there is at least one
    // name to index.
    EXPECT_TRUE(Entries(folder).empty()) << Entries(folder)[0];
}

// Without the replace flag the name has to be free twice: at the create, where it is, and at the
// close, where a file written in between now stands. The document gives way, and its temporary
// file goes too.
TEST(Win32Documents, AFileThatTakesTheNameMeanwhileIsLeftAlone) {
    const std::string folder = Folder("out");
    const std::string pdf = folder + "\\taken.pdf";
    const PellucidCreateOptions options = CreateOptions(0);
    PellucidDocument* document = nullptr;
    ASSERT_EQ(PellucidDocumentCreate(pdf.c_str(), &options, &document), PELLUCID_OK);
    const PellucidAddOptions page = Described();
    ASSERT_EQ(PellucidDocumentAddFile(document, Fixture("rgb.jpg").c_str(), &page), PELLUCID_OK);
    WriteFile(pdf, "another program's file");
    EXPECT_EQ(PellucidDocumentClose(document, nullptr), PELLUCID_E_EXISTS);
    const LastError error = DocumentError(document);
    EXPECT_EQ(error.code, PELLUCID_E_EXISTS);
    EXPECT_NE(error.message.find("another file took the name"), std::string::npos) << error.message;
    // A failure in a document call is recorded for the document and for the calling thread with
    // the same text.
    EXPECT_EQ(ThreadError().message, error.message);
    PellucidDocumentFree(document);
    EXPECT_EQ(ReadFile(pdf), "another program's file");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"taken.pdf"});
}

// A program that opens the old file after the create makes the move at the
// close fail; the message quotes what Windows says of such a move.
TEST(Win32Documents, AMoveThatWindowsRefusesIsNamedInWindowsOwnWords) {
    const std::string folder = Folder("out");
    const std::string pdf = folder + "\\viewed.pdf";
    WriteFile(pdf, "the old bytes");
    const PellucidCreateOptions options = CreateOptions(PELLUCID_CREATE_REPLACE);
    PellucidDocument* document = nullptr;
    ASSERT_EQ(PellucidDocumentCreate(pdf.c_str(), &options, &document), PELLUCID_OK);
    const PellucidAddOptions page = Described();
    ASSERT_EQ(PellucidDocumentAddFile(document, Fixture("rgb.jpg").c_str(), &page), PELLUCID_OK);
    {
        // It shares reading but not deletion, and replacing a file needs the latter. It is opened
        // after the create, which would otherwise have refused the file as in use.
        const HeldFile viewer(pdf, FILE_SHARE_READ);
        ASSERT_NE(viewer.handle, INVALID_HANDLE_VALUE);
        // The same move by hand, for the system's answer.
        const std::string other = ScratchPath("other.tmp");
        // Lies outside the listed folder, so that it does not show up in the listing at the end.
        WriteFile(other, "x");
        ASSERT_FALSE(::MoveFileExA(other.c_str(), pdf.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
        // The error must be fetched right after the failed move, before another system call can
        // overwrite it.
        const std::string reason = SystemText(::GetLastError());
        ASSERT_FALSE(reason.empty());

        EXPECT_EQ(PellucidDocumentClose(document, nullptr), PELLUCID_E_PUBLISH);
        const LastError error = ThreadError();
        EXPECT_EQ(error.code, PELLUCID_E_PUBLISH);
        // Compared as a whole, so the path, the wording, the quoted reason and the brackets must
        // match to the character. This works only because SystemText trims the reason as the
        // library does.
        EXPECT_EQ(error.message, pdf + ": the document could not be moved to its name (" + reason +
                                     "); it was not kept");
        const LastError on_document = DocumentError(document);
        EXPECT_EQ(on_document.code, error.code);
        EXPECT_EQ(on_document.message, error.message);
        // A failed move uses up the close too: the second call answers that the document is closed
        // and does not try the move again, even though the first did not succeed.
        EXPECT_EQ(PellucidDocumentClose(document, nullptr), PELLUCID_E_CLOSED);
        PellucidDocumentFree(document);
    }
    EXPECT_EQ(ReadFile(pdf), "the old bytes");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"viewed.pdf"});
}

// Each case ends a document in a way that publishes nothing, and each must leave an empty folder.
// A cancel and a close without a page are told apart by the close's answer.
TEST(Win32Documents, AnAbandonedDocumentLeavesNothing) {
    enum class End { kFreeAfterCreate, kFreeAfterAPage, kCancelThenClose, kCloseWithoutAPage, kFailedCreate };
    struct Case {
        const char* name;
        End end;
        // 0 stands for a case without a close; the loop then goes straight to the free.
        int32_t close;  // the close's answer, where there is a close
    };
    const Case cases[] = {
        {"free-after-create", End::kFreeAfterCreate, 0},
        {"free-after-a-page", End::kFreeAfterAPage, 0},
        {"cancel", End::kCancelThenClose, PELLUCID_E_CANCELLED},
        {"no-page", End::kCloseWithoutAPage, PELLUCID_E_NOTHING_APPENDED},
        {"failed-create", End::kFailedCreate, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Folder(c.name);
        const std::wstring pdf = Wide(folder + "\\abandoned-\xC3\xA9.pdf");
        PellucidCreateOptions options = CreateOptions(0);
        // A text that is not UTF-8 fails the set-up after the temporary
        // file is made.
        const PellucidDocumentInfo bad_text{"\xC3(", nullptr, nullptr, nullptr};
        // C3 opens a two-byte UTF-8 sequence, but the bracket after it is 28, outside the 80 to BF
        // of a continuation byte, so the text is malformed.
        if (c.end == End::kFailedCreate) options.info = bad_text;
        PellucidDocument* document = nullptr;
        const int32_t created = PellucidDocumentCreateW(pdf.c_str(), &options, &document);
        if (c.end == End::kFailedCreate) {
            EXPECT_EQ(created, PELLUCID_E_BAD_TEXT);
            EXPECT_EQ(document, nullptr);
        } else {
            ASSERT_EQ(created, PELLUCID_OK);
        }
        const PellucidAddOptions page = Described();
        if (c.end == End::kFreeAfterAPage || c.end == End::kCancelThenClose) {
            ASSERT_EQ(PellucidDocumentAddFile(document, Fixture("rgb.jpg").c_str(), &page), PELLUCID_OK);
        }
        if (c.end == End::kCancelThenClose) PellucidDocumentCancel(document);
        if (c.close != 0) {
            EXPECT_EQ(PellucidDocumentClose(document, nullptr), c.close);
        }
        // After the failed create the pointer is null, so this line also covers a free without a
        // document.
        PellucidDocumentFree(document);
        EXPECT_TRUE(Entries(folder).empty()) << Entries(folder)[0];
    }
}

TEST(Win32Documents, AnAbandonedAppendLeavesTheFileAsItWas) {
    const std::string pdf = ScratchPath("appended.pdf");
    const std::string original = ReadFile(Fixture("append-library.pdf"));
    // Works on a copy, since an append opens the target itself and the fixture has to stay as it
    // is for other tests.
    WriteFile(pdf, original);
    PellucidDocument* document = nullptr;
    ASSERT_EQ(PellucidDocumentAppendW(Wide(pdf).c_str(), nullptr, &document), PELLUCID_OK);
    const PellucidAddOptions page = Described();
    ASSERT_EQ(PellucidDocumentAddFile(document, Fixture("rgb.jpg").c_str(), &page), PELLUCID_OK);
    // Held without sharing until the free.
    EXPECT_EQ(HeldFile(pdf, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE).handle, INVALID_HANDLE_VALUE);
    PellucidDocumentFree(document);
    // Compared with == inside EXPECT_TRUE so that a failure does not print two whole PDF files.
    EXPECT_TRUE(ReadFile(pdf) == original);
}

// Windows closes the handles of a killed process, and the temporary file,
// marked for deletion since it was made, goes with them.
TEST(Win32Documents, AKilledProcessLeavesNothingBesideTheTarget) {
    const std::string folder = Folder("out");
    const std::string image = Fixture("rgb.jpg");
    // Kept in a string that can be changed, because CreateProcessW may write into the command line
    // it is given. The quotes keep paths with spaces together as one argument.
    std::wstring command = Wide(Quote(NativePath(PELLUCID_DOCUMENT_CHILD)) + " " + Quote(folder + "\\killed.pdf") +
                                " " + Quote(image));
    // TRUE makes both ends of the pipe inheritable. The read end is taken out again after the pipe
    // is made, so the child receives only the end it writes to.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(::CreatePipe(&read_end, &write_end, &inherit, 0));
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION child{};
    // The fifth argument turns on inheritance; without it the child could not use the pipe handle
    // named in the startup data.
    ASSERT_TRUE(
        ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
        << ::GetLastError();
    ::CloseHandle(write_end);
    std::string said;
    char buffer[64];
    DWORD n = 0;
    // A line may arrive in pieces, so they are joined until a line break is seen. The parent's own
    // write end is already closed, so if the child dies early the read fails instead of waiting
    // without end.
    while (said.find('\n') == std::string::npos && ::ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0)
        said.append(buffer, n);
    ::CloseHandle(read_end);
    EXPECT_EQ(said.substr(0, 5), "ready");
    const std::vector<std::string> during = Entries(folder);
    // Does not stop the test on a failure, because the child must still be terminated and its
    // handles closed below.
    EXPECT_EQ(during.size(), 1u);
    if (!during.empty()) {
        EXPECT_TRUE(IsTemporaryName(during[0])) << during[0];
    }

    ::TerminateProcess(child.hProcess, 9);
    // TerminateProcess returns before the process has ended. The folder may be listed only after
    // this wait, when the child's handles are closed and its temporary file is gone with them.
    EXPECT_EQ(::WaitForSingleObject(child.hProcess, 30000), WAIT_OBJECT_0);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    EXPECT_TRUE(Entries(folder).empty()) << Entries(folder)[0];
}

// "C:name.pdf" is in drive C:'s current folder, not the process's, which is
// on another drive here: the temporary file is made beside the target.
TEST(Win32Documents, ADriveRelativeNameIsWrittenInThatDrivesFolder) {
    const std::string target_folder = Folder("c-drive");
    // Makes sure that the path starts with a drive letter, a colon and a backslash; the first two
    // characters are cut out as the drive below.
    ASSERT_EQ(target_folder.substr(1, 2), ":\\");
    const std::string process_folder = NativePath(PELLUCID_LINUX_SCRATCH);
    ::CreateDirectoryA(process_folder.c_str(), nullptr);
    // On a single drive the two folders could not be told apart by this test. Drive letters ignore
    // case, hence the toupper.
    ASSERT_NE(std::toupper(process_folder[0]), std::toupper(target_folder[0]));
    char before[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryA(MAX_PATH, before), 0u);
    const std::string drive = target_folder.substr(0, 2);
    // Windows keeps the current folder of each drive in an environment variable named after it,
    // such as "=C:". Setting it gives the drive a folder of its own while the process stands on
    // another drive.
    ASSERT_TRUE(::SetEnvironmentVariableA(("=" + drive).c_str(), target_folder.c_str()));
    ASSERT_TRUE(::SetCurrentDirectoryA(process_folder.c_str()));
    // Listed beforehand, so files already in this folder do not matter; the later listing just has
    // to be equal.
    const std::vector<std::string> others = Entries(process_folder);

    const std::string pdf = drive + "drive-relative.pdf";
    PellucidDocument* document = nullptr;
    // From here to the return to the old folder, results are collected and not yet checked: a
    // failing ASSERT would leave the test at once, with the process still in the other folder for
    // the tests after it.
    const int32_t created = PellucidDocumentCreate(pdf.c_str(), nullptr, &document);
    const PellucidAddOptions page = Described();
    const int32_t added = PellucidDocumentAddFile(document, Fixture("rgb.jpg").c_str(), &page);
    const std::vector<std::string> during = Entries(target_folder);
    const std::vector<std::string> beside_the_process = Entries(process_folder);
    const int32_t closed = PellucidDocumentClose(document, nullptr);
    PellucidDocumentFree(document);
    ::SetCurrentDirectoryA(before);

    EXPECT_EQ(created, PELLUCID_OK);
    EXPECT_EQ(added, PELLUCID_OK);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(IsTemporaryName(during[0])) << during[0];
    EXPECT_EQ(beside_the_process, others);
    EXPECT_EQ(closed, PELLUCID_OK);
    EXPECT_EQ(Entries(target_folder), std::vector<std::string>{"drive-relative.pdf"});
}

// A missing page is named with its file, on the thread and the document;
// the document goes on without it.
TEST(Win32Documents, AMissingImageIsNamedAndTheDocumentGoesOn) {
    const std::string pdf = ScratchPath("with-a-gap.pdf");
    PellucidDocument* document = nullptr;
    ASSERT_EQ(PellucidDocumentCreate(pdf.c_str(), nullptr, &document), PELLUCID_OK);
    const std::string missing = ScratchPath("no-such-page.jpg");
    const PellucidAddOptions page = Described();
    const int32_t code = PellucidDocumentAddFile(document, missing.c_str(), &page);
    EXPECT_NE(code, PELLUCID_OK);
    const LastError error = ThreadError();
    EXPECT_EQ(error.code, code);
    EXPECT_NE(error.message.find(missing), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("does not exist"), std::string::npos) << error.message;
    const LastError on_document = DocumentError(document);
    EXPECT_EQ(on_document.code, code);
    EXPECT_EQ(on_document.message, error.message);

    // Sets the size and gives no image description, unlike the page options above, so this add
    // does not depend on kRgb.
    const PellucidAddOptions read_from_file{static_cast<uint32_t>(sizeof(PellucidAddOptions)), 0, nullptr, {}};
    ASSERT_EQ(PellucidDocumentAddFile(document, Fixture("rgb.jpg").c_str(), &read_from_file), PELLUCID_OK);
    int32_t count = 0;
    EXPECT_EQ(PellucidDocumentPageCount(document, &count), PELLUCID_OK);
    // One page from two calls: the failed add left no gap and no empty page, and the close below
    // still succeeds.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(PellucidDocumentClose(document, nullptr), PELLUCID_OK);
    PellucidDocumentFree(document);
    EXPECT_TRUE(Exists(pdf));
}

// Each thread reads its own last error, whichever documents fail beside it.
TEST(Win32Documents, DocumentsOnTwoThreadsKeepTheirOwnErrors) {
    const std::string image = Fixture("rgb.jpg");
    struct Result {
        // The -1 values remain when the create fails and the worker returns early, so the checks
        // after the join fail instead of passing on empty results.
        int32_t close = -1;
        LastError error{-1, ""};
    };
    // Each thread writes to its own element, and the main thread reads both after the joins, so no
    // lock is needed.
    Result results[2];
    auto work = [&](int which) {
        const std::string pdf = ScratchPath("thread-" + std::to_string(which) + ".pdf");
        PellucidDocument* document = nullptr;
        if (PellucidDocumentCreate(pdf.c_str(), nullptr, &document) != PELLUCID_OK) return;
        const PellucidAddOptions page = Described();
        for (int i = 0; i < 20; ++i) {
            // Thread 0 adds the same image 20 times while thread 1 asks for missing-0.jpg to
            // missing-19.jpg, so failures on one side fall among successes on the other.
            const std::string path = which == 0 ? image : ScratchPath("missing-" + std::to_string(i) + ".jpg");
            PellucidDocumentAddFile(document, path.c_str(), &page);
        }
        // Gives the second document a page, since a close without one answers
        // PELLUCID_E_NOTHING_APPENDED.
        if (which == 1) PellucidDocumentAddFile(document, image.c_str(), &page);
        results[which].close = PellucidDocumentClose(document, nullptr);
        // Has to be read inside the worker; the main thread would get its own last error.
        results[which].error = ThreadError();
        PellucidDocumentFree(document);
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(results[0].close, PELLUCID_OK);
    EXPECT_EQ(results[0].error.code, 0) << results[0].error.message;
    EXPECT_EQ(results[1].close, PELLUCID_OK);
    EXPECT_NE(results[1].error.code, 0);
    // Number 19 is the last of the 20 failures. It is still reported after a successful add and a
    // successful close, so success does not clear a thread's last error.
    EXPECT_NE(results[1].error.message.find("missing-19.jpg"), std::string::npos) << results[1].error.message;
}
