// SPDX-License-Identifier: Apache-2.0
// The one seam between the library and the operating system. Everything the
// library takes from the system (files, facts for the document identifier,
// the local time) goes through these functions; a POSIX and a Win32 backend
// implement them, and no other code includes an OS header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pellucid.h"

namespace pellucid::platform {

// An open file. The value is the backend's own (a descriptor or a handle);
// kInvalidFile is the idle value, as no open ever returns it.
using FileHandle = intptr_t;
inline constexpr FileHandle kInvalidFile = -1;

// Whether h names an open file: neither the idle value nor the backend's
// null handle.
bool IsOpenFile(FileHandle h);

// Why an open failed, for callers that report it (the command-line tool).
// kNotRegular: a FIFO, device, socket or the like, never opened as a file.
enum class OpenError { kNone, kNotFound, kExists, kSharing, kAccess, kIsDirectory, kBadName, kOther, kNotRegular };

// An open for writing takes the file without sharing, and an open for
// reading shares it with other readers only: a file that someone else holds
// (another process, or this library) in a way that excludes this open is
// refused with kSharing, and a file with no write permission at all is
// refused for writing, even for root. Only regular files are opened (no
// open waits on a FIFO or a device).
FileHandle CreateForWrite(const char* path, bool replace, OpenError* error = nullptr);
FileHandle CreateForWriteWide(const PellucidWChar* path, bool replace, OpenError* error = nullptr);
FileHandle OpenForRead(const char* path, OpenError* error = nullptr);
FileHandle OpenForReadWrite(const char* path, OpenError* error = nullptr);
FileHandle OpenForReadWriteWide(const PellucidWChar* path, OpenError* error = nullptr);

// False when the size cannot be had, or is 4 GiB or more (the formats here
// hold 32-bit offsets); FileSize64 tells the two apart.
bool FileSize(FileHandle h, uint32_t* size);
bool FileSize64(FileHandle h, uint64_t* size);
bool Seek(FileHandle h, uint32_t offset);
bool Tell(FileHandle h, uint32_t* position);
// Reads up to length bytes; *got is 0 at the end of the file.
bool Read(FileHandle h, void* data, uint32_t length, uint32_t* got);
// Reads exactly length bytes or fails.
bool ReadExact(FileHandle h, void* data, uint32_t length);
// Writes at the current position; *written is what reached the file.
bool Write(FileHandle h, const void* data, uint32_t length, uint32_t* written);
// Cuts the file to length bytes (never grows it) and leaves the position at
// its new end.
bool Truncate(FileHandle h, uint32_t length);
// Puts what was written to h on disk (fsync; FlushFileBuffers on Windows)
// and answers whether the system reports it there.
bool FlushToDisk(FileHandle h);
// Called by OwnedFile (owned_file.h) alone: every open file has an owner
// that closes it. Releases h (in every case: a failed close still lets the
// handle go), and answers whether the system reported success; a written
// file whose close fails may not hold what was written.
bool Close(FileHandle h);

// Reading an image file with as few system calls as the system allows:
// the open tells the size it learnt on the way (reads at an offset, with no
// seek, are in platform/file_window.h).
FileHandle OpenForReadSized(const char* path, uint64_t* size, OpenError* error = nullptr);

// What tells a file from another one and from an earlier state of itself,
// so that a file held open can be known for the one a path still names.
struct FileFacts {
    uint64_t size = 0;
    bool identified = false;  // the fields below were had
    uint64_t device = 0, number = 0;
    int64_t modified_seconds = 0, modified_nanoseconds = 0;
};
// The same file, unchanged: both identified, equal in every field.
inline bool SameFile(const FileFacts& a, const FileFacts& b) {
    return a.identified && b.identified && a.device == b.device && a.number == b.number && a.size == b.size &&
           a.modified_seconds == b.modified_seconds && a.modified_nanoseconds == b.modified_nanoseconds;
}
// OpenForReadSized, telling the facts of the file it opened.
FileHandle OpenForReadWithFacts(const char* path, FileFacts* facts, OpenError* error = nullptr);
// The facts of the file path names now; false when they cannot be had
// (always, where the system gives no file numbers by path).
bool PathFacts(const char* path, FileFacts* facts);

// Facts for the document identifier. Each query fills zeros (or an empty
// name) when the system cannot answer.
struct SystemTime {
    uint16_t year, month, day_of_week, day, hour, minute, second, milliseconds;
};
struct ProcessorFacts {
    uint16_t architecture, reserved;
    uint32_t page_size, lowest_address, highest_address, active_mask;
    uint32_t processor_count, processor_type, allocation_granularity;
    uint16_t level, revision;
};
struct DiskFacts {
    uint64_t free_to_caller, total, total_free;
};

std::string UserName();
std::string HostName();
SystemTime SystemTimeUtc();
uint32_t TickCount();
ProcessorFacts Processor();
DiskFacts CurrentDisk();

// Fills length bytes from the system's random source; false when it cannot.
bool RandomBytes(void* data, size_t length);

// All of the facts above at one moment, and 16 random bytes, so that no two
// opens share an identifier even at one path and one moment: what the
// document identifier is computed from (security/document_identifier.h),
// so that a test can hand it fixed facts instead.
struct IdentifierFacts {
    std::string user;
    std::string host;
    SystemTime time{};
    uint32_t ticks = 0;
    ProcessorFacts processor{};
    DiskFacts disk{};
    unsigned char random[16] = {};
};
// False when the random source fails.
bool GatherIdentifierFacts(IdentifierFacts* facts);

// The local time now, after the time-zone settings have been refreshed, and
// the offset from UTC in force at that moment, in minutes east of UTC
// (daylight saving time included when it applies), so that the two name the
// right instant.
struct LocalTime {
    int32_t year, month, day, hour, minute, second;
    int32_t utc_offset_minutes;
};
LocalTime LocalTimeNow();

}  // namespace pellucid::platform
