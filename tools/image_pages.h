// SPDX-License-Identifier: Apache-2.0
// The image-file pages of pellucid create: page options and document texts
// from the command line, the list of inputs (page ranges such as
// scan.tif[2-4], --from-file), and the library's probe and page write for
// every kind of image file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"
#include "image_probe.h"
#include "pellucid.h"

namespace pellucid_tool {

struct ImagePageOptions {
    PellucidPageOptions page{};
    bool any_page_option = false;  // one of --pagesize, --fit, --border, --rotate
    std::string title, author, subject, keywords;
    bool any_text = false;
    std::vector<std::string> list_files;  // --from-file (- for standard input)
    bool null_separated = false;          // --null, -0: the lists' names end with NUL bytes, not lines
};

extern const char kImagePageHelp[];
// The same without the document texts, for an append.
extern const char kAppendImagePageHelp[];

// The long names of the options above (all take a value).
extern const char* const kImagePageOptionNames[9];

// Takes option (its long name, without dashes) with its value. Answers 1,
// or 2 for a usage error (already reported).
int ApplyImagePageOption(const std::string& option, const std::string& value, ImagePageOptions* o);

// One page to write: a file and a page of it (0-based).
struct InputPage {
    std::string path;
    int32_t page;
};

// Appends the paths named by the --from-file lists to paths, one a line
// (blank lines skipped), or, when null_separated, each ended by a NUL byte
// (empty names skipped; the last name needs no NUL after it). A NUL byte
// in a list of lines is refused with the list and the line, never taken as
// the end of a name. False after a complaint.
bool ReadInputLists(const std::vector<std::string>& lists, bool null_separated, std::vector<std::string>* paths);

// False, after a complaint, when a password is to come from standard input
// and a --from-file list names it too: both cannot read it.
bool StandardInputReadOnce(const std::vector<std::string>& lists, bool password_from_stdin);

// Every page of every input, in order: "file" gives all its pages,
// "file[3]" one, "file[2-4]" a range (1-based). Checks each with the
// library's probe and complains in plain words about the first that cannot
// be written. dpi > 0 stands for the files' own resolution.
// A file that states no resolution takes default_dpi (96 when 0), with a
// note unless quiet or a page size is given.
bool ExpandInputPages(const std::vector<std::string>& inputs, int32_t dpi, int32_t default_dpi, bool quiet,
                      bool page_size_given, std::vector<InputPage>* pages);

// Why the library's page write refused page (PELLUCID_E_IMAGE_REFUSED or
// PELLUCID_E_OPEN_FILE), in plain words, with the file's name.
std::string WhyPageRefused(const InputPage& page);

// Whether the inputs need the image-file route: a kind or shape the
// fifteen functions do not take (PNG, Netpbm, any TIFF but one strip of
// one-dimensional Group 3, a JPEG with an orientation to honour), or a page
// range. Each input is probed once, in order, until the answer is known;
// *probes holds what was learnt of each (the first probes->size() inputs),
// for the page checks of the first route.
bool NeedsImageRoute(const std::vector<std::string>& inputs, std::vector<InputProbe>* probes);
bool NeedsImageRoute(const std::vector<std::string>& inputs);

// Whether a job (create or append) goes by the image-file functions: a page
// option, a document text, or inputs that NeedsImageRoute names. Otherwise
// the fifteen functions write it, byte for byte as before.
// *probes as NeedsImageRoute leaves it (empty when an option decided).
bool TakesImageRoute(const ImagePageOptions& options, const std::vector<std::string>& inputs,
                     std::vector<InputProbe>* probes);
bool TakesImageRoute(const ImagePageOptions& options, const std::vector<std::string>& inputs);

// The library's page options for every page of a job: the options' own,
// with dpi (--dpi, every image) or default_dpi (--default-dpi, images that
// state none; 96 when 0).
PellucidPageOptions LibraryPageOptions(const ImagePageOptions& options, int32_t dpi, int32_t default_dpi);

}  // namespace pellucid_tool
