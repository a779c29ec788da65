// SPDX-License-Identifier: Apache-2.0
// pellucid create --mode compact|secure|pdfa: the documents the conversion
// engine writes (high compression, AES-256 encrypted, PDF/A-1b).
#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "pellucid.h"

namespace pellucid_tool {

inline constexpr char kDefaultIccProfile[] = "/usr/share/color/icc/ghostscript/srgb.icc";

struct EngineModeOptions {
    int mode = PELLUCID_MODE_PLAIN;  // plain unless --mode is given
    std::string icc_path = kDefaultIccProfile;
    bool icc_given = false;
    // Filled by FinishEngineModeOptions; the profile must outlive the
    // document, as the library reads it in place until the close.
    std::string profile;
};

// The help lines of these options.
extern const char kEngineModeHelp[];

// The value of --mode; false after a complaint.
bool SetEngineMode(const std::string& name, EngineModeOptions* o);
// --icc FILE.
void SetIccProfile(const std::string& path, EngineModeOptions* o);

// Checks the combination and reads the profile; false after a complaint.
bool FinishEngineModeOptions(EngineModeOptions* o);

// What the mode adds to the library's words for a page it could not add
// (PDF/A's limits, which --icc changes), or nothing.
std::string PageFailureReason(const EngineModeOptions& o);
// Why the engine refuses an image file's page, in words for the mode.
std::string EngineRefusalReason(const EngineModeOptions& o);

}  // namespace pellucid_tool
