#include "reader/archive_scan.hpp"

#include <cstring>
#include <vector>

#include "reader/trailer_search.hpp"

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;  // bytes searched at once
constexpr std::size_t kOverlap = sizeof kArchiveMagic - 1;  // a magic may straddle two blocks

}  // namespace

bool scan_archives(const ByteSource& source, const std::function<void(const FoundArchive&)>& found, Problem& problem) {
    const std::uint64_t size = source.size();
    std::vector<std::uint8_t> block(kOverlap + kBlockSize);
    std::size_t held = 0;       // bytes in `block`, the overlap kept from the block before included
    std::uint64_t base = 0;     // source offset of block[0]
    for (std::uint64_t next = 0; next < size;) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size - next));
        if (!source.read_at(next, std::span(block).subspan(held, wanted), problem)) return false;
        held += wanted;
        next += wanted;
        const std::uint8_t* const start = block.data();
        const std::uint8_t* at = start;
        const std::uint8_t* const end = start + held;
        while (const void* hit = memmem(at, static_cast<std::size_t>(end - at), kArchiveMagic, sizeof kArchiveMagic)) {
            const auto* magic = static_cast<const std::uint8_t*>(hit);
            const std::uint64_t header = base + static_cast<std::uint64_t>(magic - start);
            std::uint64_t trailer_offset = 0;
            ArchiveTrailer trailer;
            switch (trailer_after_members(source, header, trailer_offset, trailer, problem)) {
                case TrailerSearch::found: {
                    ArchiveReader archive;
                    if (!archive.open_at(source, header, problem)) return false;
                    found(FoundArchive{header, trailer_offset + kTrailerSize - header, trailer, archive.checksum_mark()});
                    break;
                }
                case TrailerSearch::none: break;
                case TrailerSearch::unreadable: return false;
            }
            at = magic + 1;
        }
        // The last bytes, which may begin a magic, go to the front.
        const std::size_t kept = std::min(held, kOverlap);
        std::memmove(block.data(), end - kept, kept);
        base += held - kept;
        held = kept;
    }
    return true;
}
