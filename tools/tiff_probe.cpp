#include "tiff_probe.h"

namespace pellucid_tool {

bool ProbeTiff(pellucid::ByteSource&, ProbedImage*, std::string* problem) {
    *problem = "is a TIFF file; fax TIFF pages are not supported by this version";
    return false;
}

}  // namespace pellucid_tool
