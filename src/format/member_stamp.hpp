// A member's stored date and time, the FAT words of its header, for the
// listing (as ISO text) and for the files extract writes (local time, as
// the extractor sets them).
#pragma once

#include <cstdint>
#include <string>

#include "format/fat_time.hpp"

enum class StoredStamp {
    none,     // both words zero: the packer had no time
    valid,
    invalid,  // a field out of its range (month 13, 24 hours, ...)
};

StoredStamp stored_stamp(std::uint16_t date, std::uint16_t time, CalendarTime& out);

// "1994-03-15T13:45:30", with `separator` between the date and the time.
std::string iso_text(const CalendarTime& calendar, char separator);
