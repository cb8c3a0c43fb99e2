// Dates and times as the packed 16-bit words of the FAT file system, the
// only stamp a member carries:
//   date = (year - 1980) * 512 + month * 32 + day
//   time = hours * 2048 + minutes * 32 + seconds / 2
#pragma once

#include <cstdint>
#include <ctime>

// A calendar time, fields as people write them (month 1-12, day 1-31).
struct CalendarTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

enum class StampClamp { none, before_1980, after_2107 };

struct FatStamp {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    StampClamp clamp = StampClamp::none;  // how the calendar time was brought into range
};

// Odd seconds round down; a year outside 1980-2107 gives the nearest end of
// that range, with `clamp` telling which.
FatStamp fat_stamp_from_calendar(const CalendarTime& local);

// The calendar time the two words hold; false when a field is out of its
// range (day 0 or past the end of its month, leap years counted; month 0 or
// 13 and up; 60 minutes, 24 hours, 60 seconds), for such a stamp names no
// moment at all.
bool calendar_from_fat(std::uint16_t date, std::uint16_t time, CalendarTime& out);

// The calendar time read in the local time zone (whatever its rules say for
// that day); false when it names no moment there.
bool local_seconds(const CalendarTime& calendar, std::time_t& out);
