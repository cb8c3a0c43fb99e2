// Fuzz target for the archive reader over bytes in memory: the input is the
// archive, with no file system anywhere. It is scanned for archives, each
// opened at its offset; then opened from its end, every member is walked,
// decoded into a sink that counts, and given the paths extract would write
// it to, in two code pages and both forms.
//
// Checks: every member the walk gives lies between the archive header and
// the trailer, back to back, its stream where its name ends; decoding never
// reads past the stream (the source would fail the read); a stream decoded
// to its end code is damaged exactly when it carries a checksum its bytes
// do not give; and a path that
// is not refused has a file name and no part that is empty, ".", ".." or
// holds a '/' or a NUL, so that it cannot leave the destination.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "format/code_page.hpp"
#include "fuzz_support.hpp"
#include "reader/archive_reader.hpp"
#include "reader/archive_scan.hpp"
#include "reader/byte_source.hpp"
#include "reader/member_names.hpp"
#include "reader/member_stream.hpp"
#include "voderi/codec.hpp"

namespace {

class CountingSink : public ExpandedSink {
public:
    bool take(std::span<const std::uint8_t> block) override {
        taken_ += block.size();
        return true;
    }
    std::uint64_t taken() const { return taken_; }

private:
    std::uint64_t taken_ = 0;
};

bool safe_part(const std::string& part) {
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos &&
           part.find('\0') == std::string::npos;
}

void check_path(const MemberPath& path, const CodePage& code_page) {
    const bool refused = path_problem(path, code_page).has_value();
    if (refused != (path.refusal != PathRefusal::none)) std::abort();
    if (refused) return;
    if (!safe_part(path.file_name)) std::abort();
    for (const std::string& directory : path.directories)
        if (!safe_part(directory)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemorySource source(std::span(data, size));
    Problem problem;
    // Every archive a scan finds lies within the bytes and opens at its offset.
    const bool scanned = scan_archives(
        source,
        [&](const FoundArchive& found) {
            if (found.length < 8 + 44 || found.offset + found.length > size) std::abort();
            ArchiveReader at;
            Problem why;
            if (!at.open_at(source, found.offset, why)) std::abort();
            if (at.trailer_offset() + 44 != found.offset + found.length) std::abort();
        },
        problem);
    if (!scanned) std::abort();  // bytes in memory never fail a read

    ArchiveReader archive;
    if (!archive.open(source, problem)) return 0;
    const std::uint64_t trailer_at = archive.trailer_offset();
    if (trailer_at > size - 44 || size - 44 - trailer_at > kLookBackBytes) std::abort();
    std::uint64_t next_header = archive.header_offset() + std::uint64_t{8};
    voderi::Decoder decoder;
    ArchiveMember member;
    while (archive.next_member(member, problem) == WalkStep::member) {
        if (member.header_offset != next_header) std::abort();
        if (member.stream_offset != member.header_offset + 16 + member.header.name_length) std::abort();
        if (member.stream_offset + member.stream_size() > trailer_at) std::abort();
        next_header = member.stream_offset + member.stream_size();

        StreamHeader header;
        if (!read_stream_header(archive, member, header, problem)) std::abort();
        CountingSink sink;
        const StreamOutcome outcome = decode_member(decoder, archive, member, sink);
        if (outcome.read_problem || outcome.expanded != sink.taken()) std::abort();
        const bool checksum_differs = outcome.stored_crc32 && *outcome.stored_crc32 != outcome.crc32;
        if (outcome.result == voderi::Result::ok && stream_damage(outcome, member.stream_size()).has_value() !=
                                                        checksum_differs)
            std::abort();

        for (const CodePage* code_page : {&cp437(), &CodePage::raw()}) {
            for (const bool junk_paths : {false, true})
                check_path(member_output_path(member, *code_page, junk_paths), *code_page);
            if (member_label(member, *code_page).empty()) std::abort();
        }
    }
    return 0;
}
