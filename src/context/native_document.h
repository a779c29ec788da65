// SPDX-License-Identifier: Apache-2.0
// The native entry points (open, set-up, page write, close), dispatched to
// the native writer in modes 0 and 1 and to the engine bridge in modes 2-4.
#pragma once

#include <cstdint>

#include "pellucid.h"
#include "platform/owned_file.h"

namespace pellucid {

struct DocumentContext;
struct EngineState;
class ByteSource;

// Exactly one of path and wide_path is set.
int32_t OpenDocument(DocumentContext& doc, const char* path, const PellucidWChar* wide_path, int32_t overwrite);
// The open's work after its file is created: the document starts on file,
// named path (null: a wide path, named as the open names those) in its
// identifier and for the engine. The file is the document's from here on.
int32_t BeginNativeDocument(DocumentContext& doc, platform::OwnedFile file, const char* path);
// Notes why a file could not be created (creating) or opened for writing
// (path null: a wide one).
void NoteOpenFailure(platform::OpenError why, const char* path, bool creating);
// Why an image file could not be opened for reading, in a few words ("it
// does not exist").
const char* WhyNotOpened(platform::OpenError error);
// The checks every set-up makes first: a native document is open, has no
// page yet and no engine running; each refusal notes why.
bool ReadyForSetup(const DocumentContext& doc);
int32_t SetupDocument(DocumentContext& doc, int32_t type, const char* data, const DocumentDate* date,
                      int32_t creator_kind);
int32_t SetColorProfile(DocumentContext& doc, const ColorProfileInfo* profile);
int32_t WritePage(DocumentContext& doc, const char* path, const ImageInfo* info);
// The same for an image file's bytes in memory (data may be null when size
// is 0).
int32_t WritePageFromMemory(DocumentContext& doc, const void* data, uint32_t size, const ImageInfo* info);
int32_t CloseDocument(DocumentContext& doc);

// Why page (the caller's count) from name, described by info, is refused:
// the JPEG or fax TIFF checks the writers make, looked at again (on
// failures only). Notes PELLUCID_E_IMAGE_REFUSED and answers true when the
// image contradicts info; false when nothing is found against it.
bool NoteImageRefusal(uint32_t page, const char* name, ByteSource& image, uint32_t size, const ImageInfo& info);
// Notes why a page that nothing refused failed: the system's reason of a
// failed write (PELLUCID_E_WRITE_IMAGE), else a read or write that failed
// (engine null), or the conversion engine's refusal or failure.
void NotePageWriteFailure(uint32_t page, const char* name, const EngineState* engine);

}  // namespace pellucid
