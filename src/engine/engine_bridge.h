// Output modes 2, 3 and 4: the pages are handed to the conversion engine,
// which writes the whole document through a stream writer over the output
// file.
#pragma once

#include <cstdint>

#include "pellucid.h"
#include "platform/platform.h"

namespace pellucid {

struct DocumentContext;

// The engine's side of the open document.
struct EngineState {
    void* stream_writer = nullptr;
    uintptr_t handle = 0;
    void* profile_reader = nullptr;
};

// At every open: builds the stream writer over the new output file. False
// makes the open fail.
bool EngineOpenWriter(DocumentContext& doc, const char* document_name);
// Set-up of modes 2 and 3 (creates and starts the engine); 1 or 0.
int32_t EngineSetup(DocumentContext& doc, int32_t mode, const char* data);
// PellucidSetColorProfile in mode 4; 1 or 0.
int32_t EngineSetColorProfile(DocumentContext& doc, const ColorProfileInfo* profile);
// One page in modes 2 to 4; the image file is open and is closed here.
int32_t EngineWritePage(DocumentContext& doc, platform::FileHandle image, const ImageInfo& info);
// Ends the engine's document and drops the engine; 1 or 0.
int32_t EngineClose(DocumentContext& doc);
// Destroys the engine and closes the stream writer, each when present.
void DropEngine(DocumentContext& doc);

}  // namespace pellucid
