// SPDX-License-Identifier: Apache-2.0
#include "context/document_date.h"

#include "context/error_message.h"

namespace pellucid {
namespace {

// Decides whether a caller's date can be written, and explains a refusal. IsWritableDocumentDate
// gives the verdict; CheckDocumentDate repeats its tests in the same order only after a refusal,
// to name the first field that fails.
bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DaysInMonth(int32_t year, int32_t month) {
    static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be 1 to 12, as it indexes the table; both callers test it before the
    // day.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool IsWritableDocumentDate(const DocumentDate& d) {
    if (d.year < 0 || d.year > 9999 || d.month < 1 || d.month > 12) return false;
    if (d.day < 1 || d.day > DaysInMonth(d.year, d.month)) return false;
    if (d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59 || d.second < 0 || d.second > 59) return false;
    // 86399 seconds truncate to 1439 minutes and pass, while 86400 give 1440 and are refused.
    const int32_t offset_minutes = d.utc_offset_seconds / 60;  // as the writer truncates it
    return offset_minutes > -24 * 60 && offset_minutes < 24 * 60;
}

bool CheckDocumentDate(const DocumentDate& d) {
    if (IsWritableDocumentDate(d)) return true;
    // The last reason needs no test: once the other fields pass, only the offset can have failed.
    const char* why = d.year < 0 || d.year > 9999             ? "its year is not one of four digits"
                      : d.month < 1 || d.month > 12            ? "it has no such month"
                      : d.day < 1 || d.day > DaysInMonth(d.year, d.month) ? "it is not a calendar date"
                      : d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59 || d.second < 0 || d.second > 59
                          ? "it is not a time of day (a PDF date has no leap second)"
                          : "its offset from UTC is 24 hours or more";
    NoteCause(PELLUCID_E_BAD_DATE, "the date %04d-%02d-%02d %02d:%02d:%02d (UTC offset %d s) cannot be written: %s",
              d.year, d.month,
                d.day, d.hour, d.minute, d.second, d.utc_offset_seconds, why);
    return false;
}

}  // namespace pellucid
