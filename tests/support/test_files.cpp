// SPDX-License-Identifier: Apache-2.0
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#ifdef _WIN32
#include <cstdlib>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace pellucid_test {

std::string ScratchDir() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
    for (char& c : name)
        if (c == '/') c = '_';
    static std::string current;
#if defined(PELLUCID_SCRATCH_ROOT)
    // Inside the build tree, so that two checkouts testing at once do not
    // empty each other's folders.
    const fs::path dir = fs::path(PELLUCID_SCRATCH_ROOT) / name;
#elif defined(_WIN32)
    const fs::path dir = fs::temp_directory_path() / "pellucid-tests" / name;
#else
    const fs::path dir = fs::temp_directory_path() / ("pellucid-tests-" + std::to_string(::getuid())) / name;
#endif
    if (current != dir.string()) {
#ifdef _WIN32
        // Windows deletes no read-only file: an earlier run may have left one.
        std::error_code ignored;
        if (fs::exists(dir))
            for (const auto& entry : fs::recursive_directory_iterator(dir, ignored))
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
#endif
        fs::remove_all(dir);
        fs::create_directories(dir);
        current = dir.string();
    }
    return current;
}

std::string ScratchPath(const std::string& name) { return ScratchDir() + "/" + name; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
#ifdef _WIN32
    // A file the library holds is closed to every other opener on Windows:
    // say so, rather than compare its contents as empty.
    if (!in.is_open() && fs::is_regular_file(path)) ADD_FAILURE() << path << " cannot be read: it is held open";
#endif
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) { return fs::exists(fs::path(std::u8string(path.begin(), path.end()))); }

void MakeReadOnly(const std::string& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

std::tm LocalTime(std::time_t t) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return local;
}

std::string ProgramCommand(const std::string& program) { return Quote(NativePath(program)); }

std::string Fixture(const std::string& name) {
    // Each test works on its own copy: the library opens images without
    // sharing, so tests running side by side must not open the same file.
    const std::string copy = ScratchPath("fixture-" + name);
    const std::string original = NativePath(std::string(PELLUCID_FIXTURES) + "/" + name);
    // A fixture that does not exist stays missing: its path names no file.
    if (!fs::exists(copy) && fs::exists(original)) fs::copy_file(original, copy);
    return copy;
}

std::string FixtureCopy(const std::string& name) { return Fixture(name); }

std::u16string Utf16Path(const std::string& path) {
    std::u16string w;
    for (char c : path) w += static_cast<char16_t>(static_cast<unsigned char>(c));
    return w;
}

std::string NativePath(const std::string& path) {
#ifdef _WIN32
    // Wine shows the Linux file system as drive Z:.
    if (!path.empty() && path[0] == '/') return "Z:" + path;
#endif
    return path;
}

#ifdef _WIN32
int Run(const std::string& command, std::string* output) {
    // cmd /c drops the outermost quotes of the line; the extra pair keeps the
    // command's own quotes intact.
    std::FILE* pipe = ::_popen(("\"" + command + " 2>&1\"").c_str(), "rb");
    if (pipe == nullptr) return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    int status = ::_pclose(pipe);
    if (output) *output = text;
    return status;
}

std::string Quote(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        if (c == '"')
            q += "\\\"";
        else
            q += c;
    }
    return q + "\"";
}
#else
int Run(const std::string& command, std::string* output) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    int status = ::pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}
#endif

std::string TinyJpeg(int width, int height, int components, bool adobe) {
    std::string j = "\xFF\xD8";
    if (adobe) j += std::string("\xFF\xEE\x00\x0E" "Adobe\x00\x64\x00\x00\x00\x00\x02", 16);
    const int length = 8 + 3 * components;
    j += "\xFF\xC0";
    j += static_cast<char>(length >> 8);
    j += static_cast<char>(length & 0xFF);
    j += '\x08';
    j += static_cast<char>(height >> 8);
    j += static_cast<char>(height & 0xFF);
    j += static_cast<char>(width >> 8);
    j += static_cast<char>(width & 0xFF);
    j += static_cast<char>(components);
    for (int c = 0; c < components; ++c) j += std::string{static_cast<char>(c + 1), '\x11', '\x00'};
    // A scan over every component, a few bytes of coded data, EOI.
    const int scan_length = 6 + 2 * components;
    j += "\xFF\xDA";
    j += static_cast<char>(scan_length >> 8);
    j += static_cast<char>(scan_length & 0xFF);
    j += static_cast<char>(components);
    for (int c = 0; c < components; ++c) j += std::string{static_cast<char>(c + 1), '\x00'};
    j += std::string("\x00\x3F\x00", 3);
    j += "\x12\x34\x56\x78";
    j += "\xFF\xD9";
    return j;
}

std::string WritePlainDocument(const std::string& pdf, const DocumentDate& date, const std::vector<PageFile>& pages) {
    EXPECT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1) << pdf;
    EXPECT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &date, PELLUCID_CREATOR_DEFAULT), 1) << pdf;
    for (const PageFile& p : pages) EXPECT_EQ(PellucidFileWrite(p.path.c_str(), &p.info), 1) << p.path;
    EXPECT_EQ(PellucidClose(), 1) << pdf;
    return pdf;
}

}  // namespace pellucid_test
