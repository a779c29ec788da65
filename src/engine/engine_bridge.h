// SPDX-License-Identifier: Apache-2.0
// Output modes 2, 3 and 4: the pages are handed to the conversion engine,
// which writes the whole document through a stream writer over the output
// file. This library writes nothing of its own in these modes.
#pragma once

#include <cstdint>
#include <memory>

#include "pellucid.h"
#include "platform/owned_file.h"
#include "vornex.h"

namespace pellucid {

// The engine's side of the open document. The allocator table lives here,
// in the document record, which does not move, so the address lent to the
// engine stays valid.
struct EngineState {
    AllocatorTable allocator{};
    StreamWriter* stream_writer = nullptr;
    EngineHandle handle = 0;
    ProfileReader* profile_reader = nullptr;  // the engine closes it
    // The date of a mode 4 set-up that gave one: the PDF/A document's date
    // instead of the clock's, so that the same pages and date give the
    // same document.
    bool has_pdfa_date = false;
    DocumentDate pdfa_date{};
    // The block a page's file is read through when it is not held whole
    // (allocated at the first such page).
    std::unique_ptr<unsigned char[]> read_block;
};

// At every open: fills the allocator table, clears the engine and builds the
// stream writer over the new output file. The document name is cut to 259
// bytes. False makes the open fail.
bool EngineOpenWriter(EngineState& engine, platform::FileHandle output, const char* document_name);
// A new stream writer over file, or null when an allocation fails.
StreamWriter* CreateStreamWriter(AllocatorTable* allocator, platform::FileHandle file, const char* document_name);
// Set-up of modes 2 and 3 (creates and starts the engine); 1 or 0, and on
// failure the engine and the writer are dropped.
int32_t EngineSetup(EngineState& engine, int32_t mode, const char* data);
// Set-up of mode 4: keeps the caller's date (or none) for the PDF/A engine
// that PellucidSetColorProfile makes.
void EngineKeepPdfaDate(EngineState& engine, const DocumentDate* date);
// PellucidSetColorProfile in mode 4 (the document's mode): makes the
// profile reader, creates and starts the PDF/A engine; 1 or 0. A second
// call while an engine runs answers 0 and changes nothing.
int32_t EngineSetColorProfile(EngineState& engine, int32_t mode, const ColorProfileInfo* profile);
// One page in modes 2 to 4; the image file is open (size is what its open
// told) and is closed here.
// A page of an unknown kind or with a zero resolution answers 0 before the
// engine sees it and leaves the engine running: nothing of it was sent, so
// the document can go on. Every engine failure drops the engine.
int32_t EngineWritePage(EngineState& engine, platform::OwnedFile image, uint64_t size, const ImageInfo& info);
// The same for an image file's bytes in memory, which are all it reads.
int32_t EngineWritePageFromMemory(EngineState& engine, const unsigned char* image, uint32_t size,
                                  const ImageInfo& info);
// Ends the engine's document and drops the engine; 1 or 0.
int32_t EngineClose(EngineState& engine);
// Destroys the engine and closes the stream writer, each when present.
void DropEngine(EngineState& engine);
// At the end of a native document: frees the writer the engine never saw.
void ReleaseUnusedWriter(EngineState& engine);

}  // namespace pellucid
