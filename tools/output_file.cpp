// SPDX-License-Identifier: Apache-2.0
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellucid_tool {

std::string TemporaryNameBeside(const std::string& target) {
    for (unsigned n = 0;; ++n) {
        std::string name = target + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(n);
        if (!FileExists(name)) return name;
    }
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool PublishOutput(const std::string& temp, const std::string& target, bool replace, std::string* problem) {
    if (replace) {
        if (::rename(temp.c_str(), target.c_str()) == 0) return true;
        *problem = std::string("cannot replace it: ") + std::strerror(errno);
        return false;
    }
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) {
        *problem = "already exists (use --overwrite to replace it)";
        return false;
    }
    // A file system without renameat2: a hard link also refuses an existing
    // target.
    if (::link(temp.c_str(), target.c_str()) == 0) {
        ::unlink(temp.c_str());
        return true;
    }
    *problem = errno == EEXIST ? "already exists (use --overwrite to replace it)"
                               : std::string("cannot be written: ") + std::strerror(errno);
    return false;
}

}  // namespace pellucid_tool
