// Modification times as the packed date and time words of the FAT file
// system, the only stamp a member carries.
#pragma once

#include <cstdint>
#include <filesystem>

enum class StampClamp { none, before_1980, after_2107 };

struct FatStamp {
    std::uint16_t date = 0;  // (year - 1980) * 512 + month * 32 + day
    std::uint16_t time = 0;  // hours * 2048 + minutes * 32 + seconds / 2
    StampClamp clamp = StampClamp::none;
};

// A local calendar time, fields as people write them (month 1-12, day 1-31).
struct CalendarTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Odd seconds round down; a year outside 1980-2107 gives the nearest end of
// that range, with `clamp` telling which.
FatStamp fat_stamp_from_calendar(const CalendarTime& local);

// A file's modification time in the local time zone of this process.
FatStamp fat_stamp_from_file_time(std::filesystem::file_time_type when);
