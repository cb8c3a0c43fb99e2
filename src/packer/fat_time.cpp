#include "packer/fat_time.hpp"

#include <chrono>
#include <ctime>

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

FatStamp earliest() { return pack_words({kFirstYear, 1, 1, 0, 0, 0}, StampClamp::before_1980); }
FatStamp latest() { return pack_words({kLastYear, 12, 31, 23, 59, 58}, StampClamp::after_2107); }

}  // namespace

FatStamp fat_stamp_from_calendar(const CalendarTime& local) {
    if (local.year < kFirstYear) return earliest();
    if (local.year > kLastYear) return latest();
    return pack_words(local, StampClamp::none);
}

FatStamp fat_stamp_from_file_time(std::filesystem::file_time_type when) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(file_clock::to_sys(when));
    const std::time_t since_epoch = static_cast<std::time_t>(seconds.time_since_epoch().count());
    const std::tm* local = std::localtime(&since_epoch);
    // Only times far outside any calendar fail to convert.
    if (local == nullptr) return since_epoch < 0 ? earliest() : latest();
    return fat_stamp_from_calendar({local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                                    local->tm_hour, local->tm_min, local->tm_sec});
}
