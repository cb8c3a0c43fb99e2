#include "packer/file_stamp.hpp"

#include <chrono>
#include <ctime>

FatStamp fat_stamp_from_file_time(std::filesystem::file_time_type when) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(file_clock::to_sys(when));
    const std::time_t since_epoch = static_cast<std::time_t>(seconds.time_since_epoch().count());
    // localtime_r, unlike localtime, does not look at the time zone file
    // again for every call (the zone is read once, or on tzset()).
    std::tm calendar{};
    const std::tm* local = localtime_r(&since_epoch, &calendar);
    // Only times far outside any calendar fail to convert: they clamp to
    // the nearer end of the range.
    if (local == nullptr) return fat_stamp_from_calendar({since_epoch < 0 ? 1 : 9999, 1, 1, 0, 0, 0});
    return fat_stamp_from_calendar({local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                                    local->tm_hour, local->tm_min, local->tm_sec});
}
