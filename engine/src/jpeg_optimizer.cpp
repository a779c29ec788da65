// SPDX-License-Identifier: Apache-2.0
#include "jpeg_optimizer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace vornex {
namespace {

struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void ErrorExit(j_common_ptr info) {
    auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
    std::longjmp(trap->jump, 1);
}

void Silent(j_common_ptr, int) {}

// Kept apart from the setjmp frame so that no C++ object lives across it.
bool Transcode(const Bytes& original, bool progressive, unsigned char** out, unsigned long* out_size) {
    jpeg_decompress_struct source{};
    jpeg_compress_struct target{};
    ErrorTrap source_trap{}, target_trap{};
    source.err = jpeg_std_error(&source_trap.manager);
    source_trap.manager.error_exit = ErrorExit;
    source_trap.manager.emit_message = Silent;
    target.err = jpeg_std_error(&target_trap.manager);
    target_trap.manager.error_exit = ErrorExit;
    target_trap.manager.emit_message = Silent;
    volatile bool source_made = false, target_made = false;

    if (setjmp(source_trap.jump) != 0 || setjmp(target_trap.jump) != 0) {
        if (target_made) jpeg_destroy_compress(&target);
        if (source_made) jpeg_destroy_decompress(&source);
        return false;
    }
    jpeg_create_decompress(&source);
    source_made = true;
    jpeg_create_compress(&target);
    target_made = true;
    jpeg_mem_src(&source, original.data(), static_cast<unsigned long>(original.size()));
    jpeg_read_header(&source, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
    jpeg_copy_critical_parameters(&source, &target);
    target.optimize_coding = TRUE;
    // Progressive scans of the same coefficients: still lossless, and for
    // large pages usually a few per cent smaller again.
    if (progressive) jpeg_simple_progression(&target);
    jpeg_mem_dest(&target, out, out_size);
    jpeg_write_coefficients(&target, coefficients);
    jpeg_finish_compress(&target);
    jpeg_finish_decompress(&source);
    jpeg_destroy_compress(&target);
    jpeg_destroy_decompress(&source);
    return true;
}

}  // namespace

Bytes OptimiseJpeg(const Bytes& original) {
    Bytes result = original;
    for (bool progressive : {false, true}) {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        if (Transcode(original, progressive, &out, &size) && size > 0 && size < result.size())
            result.assign(out, out + size);
        std::free(out);
    }
    return result;
}

}  // namespace vornex
