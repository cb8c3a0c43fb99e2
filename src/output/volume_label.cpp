#include "output/volume_label.hpp"

#include <cstdio>
#include <cstring>
#include <vector>

#include "format/ascii_case.hpp"
#include "host/dos_services.hpp"
#include "run/fatal_report.hpp"
#include "run/run_state.hpp"

namespace {

// The record holds the length byte, up to 24 characters and the NUL; a
// longer label goes in a larger record of the same layout, never cut.
constexpr std::size_t kLabelRecordSize = 26;

}  // namespace

void set_volume_label(std::uint16_t drive, const std::string& label) {
    std::vector<std::uint8_t> record(std::max(kLabelRecordSize, label.size() + 2), 0);
    record[0] = static_cast<std::uint8_t>(label.size());
    std::memcpy(record.data() + 1, label.data(), label.size());
    std::uint16_t rc = DosSetFSInfo(drive, FSIL_VOLSER, record.data(), static_cast<std::uint16_t>(record.size()));
    if (rc != 0) report_fatal(MSG_SET_VOLUME_ERROR, label.c_str(), static_cast<int>(rc));
}

void run_label_phase() {
    const std::string label(trailer_label(Trailer));
    if ((OptionWord & OPT_INFO) && !label.empty()) std::printf("Volume:      %s\n", label.c_str());
    const char drive_letter = ascii_upper(DestinationPath[0]);
    const bool write = (OptionWord & OPT_VOLUME) || ((drive_letter == 'A' || drive_letter == 'B') && !label.empty());
    if (write) set_volume_label(static_cast<std::uint16_t>(drive_letter - 64), label);
}
