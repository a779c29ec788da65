// SPDX-License-Identifier: Apache-2.0
#include "jpeg_optimizer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace vornex {
namespace {

// Both objects of one transcoding report errors through this trap; its one
// jump leads to the single clean-up.
struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void ErrorExit(j_common_ptr info) {
    auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
    std::longjmp(trap->jump, 1);
}

// A warning (a damaged or cut-off scan, which libjpeg would patch up) ends
// the transcoding as an error does: such a file is kept as it came.
void WarningIsError(j_common_ptr info, int level) {
    if (level < 0) ErrorExit(info);
}

// The output in one malloc'd buffer that only this destination owns, so
// that whatever fails, it is freed exactly once (libjpeg's own memory
// destination frees its first buffer on growth but leaves the caller's
// pointer at it until the compression finishes).
struct GrowingDestination {
    jpeg_destination_mgr manager;
    unsigned char* buffer;
    size_t capacity;
    size_t size;  // filled by Term
};

void InitDestination(j_compress_ptr) {}

boolean EmptyBuffer(j_compress_ptr info) {
    auto* d = reinterpret_cast<GrowingDestination*>(info->dest);
    const size_t grown = d->capacity * 2;
    auto* bigger = static_cast<unsigned char*>(std::realloc(d->buffer, grown));
    if (bigger == nullptr) ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
    d->buffer = bigger;
    d->manager.next_output_byte = bigger + d->capacity;
    d->manager.free_in_buffer = grown - d->capacity;
    d->capacity = grown;
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<GrowingDestination*>(info->dest);
    d->size = d->capacity - d->manager.free_in_buffer;
}

// Kept apart from the setjmp frame so that no C++ object lives across it.
// On success *destination holds the file; its buffer is the caller's to
// free in every case.
bool Transcode(const unsigned char* data, size_t length, GrowingDestination* destination) {
    jpeg_decompress_struct source;
    jpeg_compress_struct target;
    ErrorTrap trap;
    std::memset(&source, 0, sizeof source);
    std::memset(&target, 0, sizeof target);
    std::memset(&trap, 0, sizeof trap);
    source.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = ErrorExit;
    trap.manager.emit_message = WarningIsError;
    target.err = &trap.manager;

    // Destroying an object that was never created, or half created, is
    // safe: both are zeroed and jpeg_destroy checks for its memory manager.
    if (setjmp(trap.jump) != 0) {
        jpeg_destroy_compress(&target);
        jpeg_destroy_decompress(&source);
        return false;
    }
    jpeg_create_decompress(&source);
    jpeg_create_compress(&target);
    jpeg_mem_src(&source, data, static_cast<unsigned long>(length));
    jpeg_read_header(&source, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
    jpeg_copy_critical_parameters(&source, &target);
    target.optimize_coding = TRUE;
    jpeg_simple_progression(&target);
    target.dest = &destination->manager;
    jpeg_write_coefficients(&target, coefficients);
    jpeg_finish_compress(&target);
    jpeg_finish_decompress(&source);
    jpeg_destroy_compress(&target);
    jpeg_destroy_decompress(&source);
    return true;
}

}  // namespace

Bytes OptimiseJpeg(const Bytes& original) {
    if (original.empty()) return original;
    GrowingDestination destination{};
    // The result is nearly always a little smaller than the original.
    destination.capacity = original.size() + 4096;
    destination.buffer = static_cast<unsigned char*>(std::malloc(destination.capacity));
    if (destination.buffer == nullptr) return original;
    destination.manager.init_destination = InitDestination;
    destination.manager.empty_output_buffer = EmptyBuffer;
    destination.manager.term_destination = TermDestination;
    destination.manager.next_output_byte = destination.buffer;
    destination.manager.free_in_buffer = destination.capacity;

    const bool made = Transcode(original.data(), original.size(), &destination);
    Bytes result;
    try {
        if (made && destination.size > 0 && destination.size < original.size())
            result.assign(destination.buffer, destination.buffer + destination.size);
        else
            result = original;
    } catch (...) {
        std::free(destination.buffer);
        throw;
    }
    std::free(destination.buffer);
    return result;
}

}  // namespace vornex
