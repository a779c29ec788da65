// SPDX-License-Identifier: Apache-2.0
// Makes writes fail past a file size, as a full disk does: while a
// FileSizeLimit lives, no file of this process grows beyond the limit (a
// write that would is cut short or fails; SIGXFSZ is ignored for it).
// POSIX only.
#pragma once

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace pellucid_test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = SIG_DFL;
};

}  // namespace pellucid_test
#endif
