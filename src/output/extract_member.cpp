#include "output/extract_member.hpp"

#include <utility>

#include "format/little_endian.hpp"
#include "host/decoder_kit.hpp"
#include "host/dos_services.hpp"
#include "run/archive_io.hpp"
#include "run/fatal_report.hpp"
#include "run/output_io.hpp"
#include "run/run_state.hpp"

namespace {

std::uint16_t output_handle = 0;
std::uint32_t compressed_left = 0;  // bytes of the member's stream not yet handed to the decoder

// The decoder's input: never more than the member holds, whatever it asks for.
std::uint16_t feed_compressed(std::uint8_t* buffer, std::uint16_t& count) {
    if (compressed_left == 0) return 0;
    const std::uint16_t n = compressed_left < count ? static_cast<std::uint16_t>(compressed_left) : count;
    compressed_left -= n;
    read_exact(ArchiveHandle, buffer, n);
    return n;
}

void take_expanded(const std::uint8_t* buffer, std::uint16_t& count) { write_exact(output_handle, buffer, count); }

void encode_stamps(const FileStamps& stamps, std::uint8_t (&record)[kFileStampsSize]) {
    const std::uint16_t words[] = {stamps.creation_date, stamps.creation_time, stamps.access_date,
                                   stamps.access_time,   stamps.write_date,    stamps.write_time};
    std::uint8_t* at = record;
    for (const std::uint16_t word : words) store_u16(std::exchange(at, at + 2), word);
    store_u32(std::exchange(at, at + 4), stamps.file_size);
    store_u32(std::exchange(at, at + 4), stamps.allocation_size);
    store_u16(at, stamps.attributes);
}

}  // namespace

std::uint16_t extract_member(const char* output_path, std::uint32_t compressed_size, FileStamps stamps) {
    compressed_left = compressed_size;
    std::uint16_t action;
    std::uint16_t rc = DosOpen(output_path, &output_handle, &action, 0, 0,
                               OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                               OPEN_SHARE_DENYREAD | OPEN_ACCESS_READWRITE, 0);
    if (rc != 0) report_fatal(MSG_OUTPUT_OPEN_ERROR, static_cast<int>(rc), output_path);

    const std::uint16_t code = explode(feed_compressed, take_expanded, explode_work_area());
    // Code 3 is a member of 4 bytes or fewer, which holds no content: an
    // empty file. Every other failure is a damaged member.
    if (code != EXPLODE_OK && code != EXPLODE_SHORT_INPUT)
        report_fatal(MSG_EXPLODE_ERROR, static_cast<int>(code), output_path);
    // A stream that ended early leaves bytes behind; the next header follows them.
    if (compressed_left != 0) skip_archive(ArchiveHandle, compressed_left);
    compressed_left = 0;

    std::uint8_t record[kFileStampsSize];
    encode_stamps(stamps, record);
    rc = DosSetFileInfo(output_handle, FIL_STANDARD, record, kFileStampsSize);
    if (rc != 0) report_fatal(MSG_SET_DATE_TIME_ERROR, static_cast<int>(rc));
    DosClose(output_handle);
    return 0;
}
