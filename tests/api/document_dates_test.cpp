// SPDX-License-Identifier: Apache-2.0
// The document date: a caller's date is written only when it makes a PDF
// date, and the local time (no date given, the append close's /ModDate)
// carries the offset in force at that moment, daylight saving time
// included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "pellucid.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

// The default empty reason lets rows that must be accepted leave the third value out; a refused
// row has to give one, since an empty reason would match any refusal message with the common
// prefix.
struct DateCase {
    const char* what;
    DocumentDate date;
    const char* why = "";  // in the refusal's message
};

// Date values run year, month, day, hour, minute, second, then offset from UTC in seconds. The
// limits are probed at their first bad value: 24 * 3600 = 86400 is refused, while 86399 stands
// among the writable dates. 1900 divides by 100 but not by 400, so it had no 29 February.
const DateCase kUnwritable[] = {
    {"month 13", {2024, 13, 1, 0, 0, 0, 0}, "it has no such month"},
    {"month 0", {2024, 0, 1, 0, 0, 0, 0}, "it has no such month"},
    {"day 0", {2024, 5, 0, 0, 0, 0, 0}, "it is not a calendar date"},
    {"31 April", {2024, 4, 31, 0, 0, 0, 0}, "it is not a calendar date"},
    {"29 February 2023", {2023, 2, 29, 0, 0, 0, 0}, "it is not a calendar date"},
    {"29 February 1900", {1900, 2, 29, 0, 0, 0, 0}, "it is not a calendar date"},
    {"hour 24", {2024, 5, 17, 24, 0, 0, 0}, "it is not a time of day"},
    {"minute 60", {2024, 5, 17, 10, 60, 0, 0}, "it is not a time of day"},
    {"second 60", {2024, 5, 17, 10, 30, 60, 0}, "it is not a time of day"},
    {"negative hour", {2024, 5, 17, -1, 0, 0, 0}, "it is not a time of day"},
    {"negative minute", {2024, 5, 17, 10, -5, 0, 0}, "it is not a time of day"},
    {"negative year", {-1, 5, 17, 10, 30, 0, 0}, "its year is not one of four digits"},
    {"five-digit year", {10000, 5, 17, 10, 30, 0, 0}, "its year is not one of four digits"},
    {"offset of 24 hours", {2024, 5, 17, 10, 30, 0, 24 * 3600}, "its offset from UTC is 24 hours or more"},
    {"offset of -25 hours", {2024, 5, 17, 10, 30, 0, -25 * 3600}, "its offset from UTC is 24 hours or more"},
};

// The order matters: the expected texts in EveryWritableDateIsWrittenAsGiven are matched to these
// rows by index, so a row added here needs its text at the same place there.
const DateCase kWritable[] = {
    {"29 February 2024", {2024, 2, 29, 0, 0, 0, 0}},
    {"29 February 2000", {2000, 2, 29, 12, 0, 0, 0}},
    {"the last second of 9999", {9999, 12, 31, 23, 59, 59, 0}},
    {"year 0", {0, 1, 1, 0, 0, 0, 0}},
    {"offset -23:59", {2024, 5, 17, 10, 30, 0, -(23 * 3600 + 59 * 60)}},
    {"offset +23:59:59 (seconds dropped)", {2024, 5, 17, 10, 30, 0, 23 * 3600 + 59 * 60 + 59}},
};

// Cuts the date out of the raw file bytes, from after "D:" up to the closing parenthesis, so it
// works only where the date is stored as plain text. An absent entry gives an empty string, which
// then fails the caller's comparison.
std::string CreationDate(const std::string& pdf) {
    const std::string bytes = ReadFile(pdf);
    const size_t at = bytes.find("/CreationDate (D:");
    if (at == std::string::npos) return "";
    const size_t end = bytes.find(')', at);
    // 17 is the length of "/CreationDate (D:", taken off both the start and the count.
    return bytes.substr(at + 17, end - at - 17);
}

}  // namespace

TEST(DocumentDates, AnUnwritableDateIsRefusedAndNothingIsWritten) {
    const std::string pdf = ScratchPath("refused.pdf");
    const std::string jpeg = ScratchPath("page.jpg");
    WriteFile(jpeg, TinyJpeg(16, 16, 3));
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 16, 16, 72, 72};
    for (const DateCase& c : kUnwritable) {
        ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1) << c.what;
        EXPECT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &c.date, PELLUCID_CREATOR_DEFAULT), 0) << c.what;
        const std::string message = PellucidLastErrorMessage();
        // The prefix and the reason are searched as one string, so the right reason must follow
        // directly; a refusal for some other cause fails here.
        EXPECT_NE(message.find(" cannot be written: " + std::string(c.why)), std::string::npos)
            << c.what << ": " << message;
        // All rounds share one path, so from the second on a finished document stood here before
        // the open; empty bytes show that none of it remains either.
        EXPECT_EQ(ReadFile(pdf), "") << c.what << ": nothing is written";
        // The document is still open and takes a sound set-up.
        const DocumentDate sound{2024, 5, 17, 10, 30, 0, 0};
        // There is no second open here: the set-up is repeated on the document whose first set-up
        // was refused.
        EXPECT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &sound, PELLUCID_CREATOR_DEFAULT), 1) << c.what;
        EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &info), 1) << c.what;
        EXPECT_EQ(PellucidClose(), 1) << c.what;
        // An offset of 0 is written as Z, not as +00'00'.
        EXPECT_EQ(CreationDate(pdf), "20240517103000Z") << c.what;
    }
}

TEST(DocumentDates, EveryWritableDateIsWrittenAsGiven) {
    const std::string pdf = ScratchPath("written.pdf");
    const std::string jpeg = ScratchPath("page.jpg");
    WriteFile(jpeg, TinyJpeg(16, 16, 3));
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 16, 16, 72, 72};
    // One text for each row of kWritable, in its order. The offset of 86399 seconds is 23:59:59
    // and comes out as +23'59', as the format has no place for seconds.
    const char* expected[] = {"20240229000000Z",       "20000229120000Z",       "99991231235959Z",
                              "00000101000000Z",       "20240517103000-23'59'", "20240517103000+23'59'"};
    for (size_t i = 0; i < std::size(kWritable); ++i) {
        ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
        EXPECT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &kWritable[i].date, PELLUCID_CREATOR_DEFAULT), 1)
            << kWritable[i].what;
        EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &info), 1);
        EXPECT_EQ(PellucidClose(), 1);
        EXPECT_EQ(CreationDate(pdf), expected[i]) << kWritable[i].what;
    }
}

#ifndef _WIN32
namespace {

// A zone in daylight saving time all year (UTC-5 standard, UTC-4 in
// summer), so the test means the same whatever the day it runs.
class SummerTime : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        // The value is copied before setenv runs, because the pointer from getenv may not outlive
        // a change to the environment.
        if (had_tz_) old_tz_ = tz;
        ::setenv("TZ", "EST5EDT,0/0,J365/25", 1);
        ::tzset();
    }
    void TearDown() override {
        // An unset TZ is removed again rather than set to an empty string, which the C library
        // would read as UTC and not as the system's zone. The tzset that follows makes the
        // restored zone take effect for later tests.
        had_tz_ ? ::setenv("TZ", old_tz_.c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }
    bool had_tz_ = false;
    std::string old_tz_;
};

// The wall-clock text of now in that zone, to the minute, and the zone.
std::string WallClockMinuteNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local = LocalTime(now);
    char text[32];
    // Twelve digits, as in 202405171030, the same layout as the start of a PDF date, so the two
    // can be compared as text.
    std::strftime(text, sizeof text, "%Y%m%d%H%M", &local);
    return text;
}

}  // namespace

TEST_F(SummerTime, TheSetUpDateCarriesTheSummerOffset) {
    const std::string pdf = ScratchPath("now.pdf");
    const std::string jpeg = ScratchPath("page.jpg");
    WriteFile(jpeg, TinyJpeg(16, 16, 3));
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 16, 16, 72, 72};
    // The clock is read on both sides of the document's making, since the minute may turn in
    // between: a set-up at 10:31:00 after a first reading at 10:30:59 matches only the second.
    const std::string before = WallClockMinuteNow();
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    ASSERT_EQ(PellucidSetup(PELLUCID_MODE_PLAIN, nullptr), 1);
    ASSERT_EQ(PellucidFileWrite(jpeg.c_str(), &info), 1);
    ASSERT_EQ(PellucidClose(), 1);
    const std::string after = WallClockMinuteNow();
    const std::string date = CreationDate(pdf);
    // 14 digits of date and time plus 7 characters of offset. This is asserted first so that the
    // substr calls below stay within the string.
    ASSERT_EQ(date.size(), 21u) << date;
    EXPECT_EQ(date.substr(14), "-04'00'") << "the offset in force, not standard time's -05'00'";
    const std::string minute = date.substr(0, 12);
    EXPECT_TRUE(minute == before || minute == after) << date << " against " << before;
}

TEST_F(SummerTime, TheAppendModDateCarriesTheSummerOffset) {
    const std::string pdf = Fixture("append-library.pdf");
    const std::string jpeg = ScratchPath("page.jpg");
    WriteFile(jpeg, TinyJpeg(16, 16, 3));
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 16, 16, 72, 72};
    int32_t count = 0;
    // Pins the route taken, so the /ModDate checked below is the one that the fast append writes.
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_APPEND_FAST);
    ASSERT_EQ(PellucidFileAppendWrite(jpeg.c_str(), &info), 1);
    ASSERT_EQ(PellucidAppendClose(-1), 1);
    const std::string bytes = ReadFile(pdf);
    // The search runs from the end because an append adds its update after the existing bytes,
    // where an older /ModDate may stand.
    const size_t at = bytes.rfind("/ModDate (D:");
    ASSERT_NE(at, std::string::npos);
    // Skips the 12 characters of "/ModDate (D:" and the 14 digits of date and time, which leaves
    // the 7 of the offset.
    EXPECT_EQ(bytes.substr(at + 12 + 14, 7), "-04'00'") << bytes.substr(at, 40);
}
#endif
