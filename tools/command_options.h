// SPDX-License-Identifier: Apache-2.0
// What each command's options say, as their parsers fill it in.
#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "engine_mode_option.h"
#include "image_pages.h"
#include "image_probe.h"
#include "password_input.h"
#include "pellucid.h"

namespace pellucid_tool {

struct CreateOptions {
    bool overwrite = false;
    bool quiet = false;
    ResolutionChoice resolution;
    bool has_date = false;
    DocumentDate date{};
    PasswordRequest password;
    EngineModeOptions engine;
    ImagePageOptions image;
    std::string output;
    std::vector<std::string> images;
};

struct AppendOptions {
    int32_t at = -1;
    bool quiet = false;
    ResolutionChoice resolution;
    // --pagesize, --fit, --border, --rotate and --from-file (no texts: an
    // update keeps the file's document information).
    ImagePageOptions image;
    std::string file;
    std::vector<std::string> images;
    // --password-file or --password-stdin: the password of an encrypted file.
    bool password_given = false;
    PasswordRequest password;
};

struct OrderOptions {
    int32_t count = 0;  // 0: not given; otherwise checked against the file
    bool quiet = false;
    std::string file;
    // --password-file or --password-stdin: the password of an encrypted file.
    bool password_given = false;
    PasswordRequest password;
};

// Each answers -1 to go on, or the exit status: 0 after printing the help
// (--help), 2 after a complaint. The create parser does not read the ICC
// profile; FinishEngineModeOptions does.
int ParseCreate(const Args& args, CreateOptions* o);
int ParseAppend(const Args& args, AppendOptions* o);
int ParseOrder(const Args& args, OrderOptions* o);

// YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM|-HH:MM]
// *problem (when given) says why a date of the right form is none: a day
// its month does not have, a second of 60.
bool ParseDate(const std::string& text, DocumentDate* date, std::string* problem = nullptr);

}  // namespace pellucid_tool
