// SPDX-License-Identifier: Apache-2.0
// The library's output as the shared serialiser's text sink.
#pragma once

#include "shared/xref_serialiser.h"
#include "writer/pdf_output.h"

namespace pellucid {

class OutputTextSink final : public shared::TextSink {
public:
    explicit OutputTextSink(PdfOutput& out) : out_(out) {}
    bool Write(const char* data, size_t length) override { return out_.Write(data, length); }

private:
    PdfOutput& out_;
};

}  // namespace pellucid
