#include "format/fat_time.hpp"

namespace {

constexpr int kFirstYear = 1980;  // the date word counts years from here
constexpr int kLastYear = 2107;   // 127 years fit its seven bits

FatStamp pack_words(const CalendarTime& t, StampClamp clamp) {
    FatStamp stamp;
    stamp.date = static_cast<std::uint16_t>((t.year - kFirstYear) << 9 | t.month << 5 | t.day);
    // A leap second (60) must not spill into the minutes.
    const int second = t.second > 59 ? 59 : t.second;
    stamp.time = static_cast<std::uint16_t>(t.hour << 11 | t.minute << 5 | second / 2);
    stamp.clamp = clamp;
    return stamp;
}

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

FatStamp fat_stamp_from_calendar(const CalendarTime& local) {
    if (local.year < kFirstYear) return pack_words({kFirstYear, 1, 1, 0, 0, 0}, StampClamp::before_1980);
    if (local.year > kLastYear) return pack_words({kLastYear, 12, 31, 23, 59, 58}, StampClamp::after_2107);
    return pack_words(local, StampClamp::none);
}

bool calendar_from_fat(std::uint16_t date, std::uint16_t time, CalendarTime& out) {
    out.day = date & 0x1F;
    out.month = (date >> 5) & 0x0F;
    out.year = kFirstYear + (date >> 9);
    out.second = (time & 0x1F) * 2;
    out.minute = (time >> 5) & 0x3F;
    out.hour = time >> 11;
    if (out.month < 1 || out.month > 12 || out.day < 1 || out.day > days_in_month(out.year, out.month)) return false;
    return out.second <= 59 && out.minute <= 59 && out.hour <= 23;
}

bool local_seconds(const CalendarTime& calendar, std::time_t& out) {
    std::tm parts{};
    parts.tm_year = calendar.year - 1900;
    parts.tm_mon = calendar.month - 1;
    parts.tm_mday = calendar.day;
    parts.tm_hour = calendar.hour;
    parts.tm_min = calendar.minute;
    parts.tm_sec = calendar.second;
    parts.tm_isdst = -1;  // whatever the zone's rules say for that day
    out = std::mktime(&parts);
    return out != static_cast<std::time_t>(-1);
}
