// SPDX-License-Identifier: Apache-2.0
// System facts and local time from Windows and its C runtime, for the
// document identifier and the document dates.
#include <windows.h>

#include <ctime>
#include <mutex>

#include "platform/platform.h"

namespace pellucid::platform {

std::string UserName() {
    char name[260] = {};
    DWORD size = sizeof name;
    if (!::GetUserNameA(name, &size)) return std::string();
    name[sizeof name - 1] = '\0';
    return std::string(name);
}

std::string HostName() {
    char name[260] = {};
    DWORD size = sizeof name;
    if (!::GetComputerNameA(name, &size)) return std::string();
    name[sizeof name - 1] = '\0';
    return std::string(name);
}

SystemTime SystemTimeUtc() {
    SYSTEMTIME now{};
    ::GetSystemTime(&now);
    return SystemTime{now.wYear, now.wMonth,  now.wDayOfWeek, now.wDay,
                      now.wHour, now.wMinute, now.wSecond,    now.wMilliseconds};
}

uint32_t TickCount() { return ::GetTickCount(); }

ProcessorFacts Processor() {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    ProcessorFacts p{};
    p.architecture = info.wProcessorArchitecture;
    p.reserved = info.wReserved;
    p.page_size = info.dwPageSize;
    p.lowest_address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.lpMinimumApplicationAddress));
    p.highest_address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.lpMaximumApplicationAddress));
    p.active_mask = static_cast<uint32_t>(info.dwActiveProcessorMask);
    p.processor_count = info.dwNumberOfProcessors;
    p.processor_type = info.dwProcessorType;
    p.allocation_granularity = info.dwAllocationGranularity;
    p.level = info.wProcessorLevel;
    p.revision = info.wProcessorRevision;
    return p;
}

DiskFacts CurrentDisk() {
    ULARGE_INTEGER free_to_caller{}, total{}, total_free{};
    if (!::GetDiskFreeSpaceExA(nullptr, &free_to_caller, &total, &total_free)) return DiskFacts{};
    return DiskFacts{free_to_caller.QuadPart, total.QuadPart, total_free.QuadPart};
}

LocalTime LocalTimeNow() {
    LocalTime l{};
    time_t now = ::time(nullptr);
    struct tm local{};
    long bias_seconds = 0, daylight_bias = 0;
    {
        // The C library's time-zone state is the process's: documents on
        // several threads refresh and read it one at a time.
        static std::mutex time_zone;
        const std::lock_guard<std::mutex> held(time_zone);
        ::_tzset();
        bias_seconds = _timezone;  // seconds west of UTC for standard time, as _tzset left it
        if (::localtime_s(&local, &now) != 0) return l;
        // (_dstbias: seconds, -3600 for the usual hour; msvcrt has no
        // _get_dstbias.)
        daylight_bias = local.tm_isdst > 0 ? _dstbias : 0;
    }
    l.year = local.tm_year + 1900;
    l.month = local.tm_mon + 1;
    l.day = local.tm_mday;
    l.hour = local.tm_hour;
    l.minute = local.tm_min;
    l.second = local.tm_sec;
    // The bias of standard time, plus the daylight bias when this moment
    // is in daylight saving time, as localtime_s decided it.
    l.utc_offset_minutes = static_cast<int32_t>(-(bias_seconds + daylight_bias) / 60);
    return l;
}

}  // namespace pellucid::platform
