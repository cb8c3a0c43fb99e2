#include "format/member_stamp.hpp"

#include <cstdio>

StoredStamp stored_stamp(std::uint16_t date, std::uint16_t time, CalendarTime& out) {
    if (date == 0 && time == 0) return StoredStamp::none;
    return calendar_from_fat(date, time, out) ? StoredStamp::valid : StoredStamp::invalid;
}

std::string iso_text(const CalendarTime& calendar, char separator) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", calendar.year, calendar.month, calendar.day,
                  separator, calendar.hour, calendar.minute, calendar.second);
    return text;
}
