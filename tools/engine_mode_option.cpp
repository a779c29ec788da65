// SPDX-License-Identifier: Apache-2.0
#include "engine_mode_option.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace pellucid_tool {

// The two platforms differ only in what compact promises; the lines on secure, pdfa and --icc are
// shared, so a change to them reaches both.
const char kEngineModeHelp[] =
#ifdef _WIN32
    // Vornex.dll has no libtiff or libjpeg: it keeps image bytes as they are.
    "  --mode MODE    compact: smaller file (compressed object streams; images\n"
    "                 as they are), the same pixels;\n"
#else
    "  --mode MODE    compact: smaller file (Group 4 fax, optimised JPEG,\n"
    "                 compressed object streams), the same pixels;\n"
#endif
    "                 secure: AES-256 encrypted, as --encrypt gives;\n"
    "                 pdfa: PDF/A-1b for archiving, with the colour profile of\n"
    "                 --icc\n"
    "  --icc FILE     pdfa: the ICC output profile (three components for colour\n"
    "                 pages; default " "/usr/share/color/icc/ghostscript/srgb.icc)\n"
    "";

namespace {

// An empty file counts as read and gives an empty string; FinishEngineModeOptions then refuses it
// by its length.
bool ReadWhole(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    *bytes = out.str();
    return !in.bad();
}

}  // namespace

// An unknown name leaves the mode as it was. A later --mode replaces an earlier one.
bool SetEngineMode(const std::string& v, EngineModeOptions* o) {
    if (v == "compact") {
        o->mode = PELLUCID_MODE_HIGH_COMPRESSION;
    } else if (v == "secure") {
        o->mode = PELLUCID_MODE_SECURE;
    } else if (v == "pdfa") {
        o->mode = PELLUCID_MODE_PDFA;
    } else {
        Complain("--mode needs compact, secure or pdfa, not '" + v + "'");
        return false;
    }
    return true;
}

// Only notes the path, because --mode may still follow on the command line. icc_given tells a path
// the user gave from the default, which is no reason to complain in other modes.
void SetIccProfile(const std::string& path, EngineModeOptions* o) {
    o->icc_path = path;
    o->icc_given = true;
}

// Runs once all options are known. In modes other than pdfa no file is opened and the profile
// stays as it was.
bool FinishEngineModeOptions(EngineModeOptions* o) {
    if (o->icc_given && o->mode != PELLUCID_MODE_PDFA) {
        Complain("--icc is for --mode pdfa only");
        return false;
    }
    if (o->mode == PELLUCID_MODE_PDFA) {
        if (!ReadWhole(o->icc_path, &o->profile)) {
            Complain("cannot read the ICC profile " + o->icc_path + " (give one with --icc FILE)");
            return false;
        }
        // An ICC header is 128 bytes long and has the signature acsp at offset 36. The length is
        // tested first, which also covers the fixed offsets read below.
        if (o->profile.size() < 128 || o->profile.compare(36, 4, "acsp") != 0) {
            Complain(o->icc_path + " is not an ICC profile");
            return false;
        }
        // Byte 8 holds the major version, so a version 4 profile is refused here.
        if (static_cast<unsigned char>(o->profile[8]) > 2) {
            Complain(o->icc_path + " is an ICC profile of version " + std::to_string(static_cast<unsigned char>(o->profile[8])) +
                     "; PDF/A-1 takes version 2 profiles only");
            return false;
        }
        // Offset 16 holds the colour space as four characters, hence the blank after RGB.
        // RunCreate reads the same field to describe the profile to the library.
        if (o->profile.compare(16, 4, "RGB ") != 0 && o->profile.compare(16, 4, "GRAY") != 0) {
            Complain(o->icc_path + " is neither an RGB nor a grey profile; PDF/A output needs one of those");
            return false;
        }
    }
    return true;
}

// A hint to append to the library's message, so it brings its own separator; it is empty outside
// pdfa mode.
std::string PageFailureReason(const EngineModeOptions& o) {
    if (o.mode == PELLUCID_MODE_PDFA)
        return "; in --mode pdfa a colour page needs an RGB --icc profile, and CMYK pages cannot be served";
    return "";
}

// Lists possible causes, as the engine's refusal code alone does not tell them apart.
std::string EngineRefusalReason(const EngineModeOptions& o) {
    if (o.mode == PELLUCID_MODE_PDFA)
        return " (PDF/A-1 has no transparency and no 16-bit samples, takes colour only with an RGB --icc profile, "
               "and no CMYK; or the file changed, is in use, or the disk is full)";
    return " (the engine in use does not take this kind of image, the file changed or is in use, or the disk is "
           "full)";
}

}  // namespace pellucid_tool
