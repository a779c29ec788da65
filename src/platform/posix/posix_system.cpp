// SPDX-License-Identifier: Apache-2.0
// System facts and local time on POSIX, in the widths and meanings the
// document identifier and the document dates expect.
#include <climits>
#include <ctime>
#include <mutex>
#include <pwd.h>
#include <sched.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/platform.h"

namespace pellucid::platform {

// Collects user, host, clock, processor and disk facts from POSIX calls and reshapes them into the
// fixed-width fields of the platform structs. The queries are independent and keep no state
// between calls. When a system call fails, the affected result is left empty or zero instead of
// being reported as an error.
std::string UserName() {
    struct passwd pw;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return std::string(found->pw_name).substr(0, 259);
    return std::string();
}

std::string HostName() {
    // The array starts zeroed and gethostname is offered one byte less, so the name is terminated
    // even if it was cut to fit.
    char name[260] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return std::string();
    return std::string(name);
}

SystemTime SystemTimeUtc() {
    SystemTime t{};
    struct timespec now;
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return t;
    struct tm utc;
    if (::gmtime_r(&now.tv_sec, &utc) == nullptr) return t;
    // struct tm counts years from 1900 and months from 0, so a tm_year of 124 and tm_mon of 0
    // become 2024 and 1. Weekdays already run from 0 for Sunday.
    t.year = static_cast<uint16_t>(utc.tm_year + 1900);
    t.month = static_cast<uint16_t>(utc.tm_mon + 1);
    t.day_of_week = static_cast<uint16_t>(utc.tm_wday);
    t.day = static_cast<uint16_t>(utc.tm_mday);
    t.hour = static_cast<uint16_t>(utc.tm_hour);
    t.minute = static_cast<uint16_t>(utc.tm_min);
    t.second = static_cast<uint16_t>(utc.tm_sec);
    // Whole milliseconds, rounded down: 987654321 ns gives 987.
    t.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return t;
}

uint32_t TickCount() {
    struct timespec up;
    if (::clock_gettime(CLOCK_MONOTONIC, &up) != 0) return 0;
    // Computed in 64 bits so that the cut to 32 bits happens once, at the end; the result starts
    // again from 0 after about 49.7 days of uptime.
    uint64_t ms = static_cast<uint64_t>(up.tv_sec) * 1000u + static_cast<uint64_t>(up.tv_nsec / 1000000);
    return static_cast<uint32_t>(ms);  // wraps like a 32-bit millisecond counter
}

ProcessorFacts Processor() {
    // Zeroed first, so on a processor none of the branches below names, the architecture and type
    // stay 0.
    ProcessorFacts p{};
#if defined(__x86_64__)
    p.architecture = 9;  // the 64-bit x86 code of the Windows layout
    p.processor_type = 8664;
#elif defined(__i386__)
    p.architecture = 0;
    p.processor_type = 586;
#elif defined(__aarch64__)
    p.architecture = 12;
#endif
    // sysconf answers -1 on failure, which must not be cast to a huge unsigned page size.
    long page = ::sysconf(_SC_PAGESIZE);
    p.page_size = page > 0 ? static_cast<uint32_t>(page) : 0;
    p.allocation_granularity = p.page_size;
    p.lowest_address = p.page_size;
    p.highest_address = 0x7FFEFFFFu;
    long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    p.processor_count = count > 0 ? static_cast<uint32_t>(count) : 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        // The mask has 32 bits, so processors from number 32 up are left out. A process allowed on
        // processors 0 to 3 gets 0xF.
        for (int i = 0; i < 32; ++i)
            if (CPU_ISSET(i, &set)) p.active_mask |= 1u << i;
    }
    return p;
}

DiskFacts CurrentDisk() {
    DiskFacts d{};
    struct statvfs fs;
    if (::statvfs(".", &fs) != 0) return d;
    // Block counts are in units of f_frsize, and widening before the multiplication keeps large
    // disks from overflowing. f_bavail leaves out blocks reserved for privileged users, while
    // f_bfree counts them, so free_to_caller can be the smaller.
    d.free_to_caller = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    d.total = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
    d.total_free = static_cast<uint64_t>(fs.f_bfree) * fs.f_frsize;
    return d;
}

LocalTime LocalTimeNow() {
    LocalTime l{};
    time_t now = ::time(nullptr);
    struct tm local;
    {
        // The C library's time-zone state is the process's: documents on
        // several threads refresh and read it one at a time.
        static std::mutex time_zone;
        const std::lock_guard<std::mutex> held(time_zone);
        ::tzset();
        if (::localtime_r(&now, &local) == nullptr) return l;
    }
    l.year = local.tm_year + 1900;
    l.month = local.tm_mon + 1;
    l.day = local.tm_mday;
    l.hour = local.tm_hour;
    l.minute = local.tm_min;
    l.second = local.tm_sec;
    // The offset of this moment (tm_gmtoff, seconds east of UTC), not the
    // standard-time one of the global timezone: in summer they differ.
    l.utc_offset_minutes = static_cast<int32_t>(local.tm_gmtoff / 60);
    return l;
}

}  // namespace pellucid::platform
