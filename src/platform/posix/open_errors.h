// SPDX-License-Identifier: Apache-2.0
// Why an open or a move failed, from the errno the system gave: the one
// reading of it for every POSIX file call of the platform layer.
#pragma once

#include <cerrno>

#include "platform/platform.h"

namespace pellucid::platform {

inline OpenError OpenErrorFromErrno(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR: return OpenError::kNotFound;
        case EEXIST: return OpenError::kExists;
        case EACCES:
        case EPERM:
        case EROFS: return OpenError::kAccess;
        case EISDIR: return OpenError::kIsDirectory;
        case ENAMETOOLONG:
        case EINVAL: return OpenError::kBadName;
        default: return OpenError::kOther;
    }
}

}  // namespace pellucid::platform
