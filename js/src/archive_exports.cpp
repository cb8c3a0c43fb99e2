// Archives for the JavaScript package: the reader library behind C calls
// that the WebAssembly module exports. An archive is opened over bytes that
// JavaScript holds (read through vjs_source_read), walked whole at once, and
// each member's facts laid out in a fixed record that JavaScript reads from
// the module's memory. A member is decoded whole into a JavaScript sink
// (decode_member) or pulled a piece at a time (MemberDecoding), exactly as
// voderi test and extract decode it; its name is the path extract writes.
#include <emscripten/em_macros.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "format/code_page.hpp"
#include "format/member_stamp.hpp"
#include "js/src/codec_exports.hpp"
#include "js/src/js_imports.hpp"
#include "reader/archive_reader.hpp"
#include "reader/byte_source.hpp"
#include "reader/member_names.hpp"
#include "reader/member_stream.hpp"
#include "reader/problem.hpp"
#include "voderi/codec.hpp"

namespace {

// Results beside the codec's (voderi.h has 0 to 10); the package's
// VoderiError carries them as its code.
enum ArchiveResult : int {
    kArchiveOk = 0,
    kNotAnArchive = 100,     // the trailer or the archive header is not there
    kArchiveBroken = 101,    // the member walk breaks off, or the bytes cannot be read
    kMemberRefused = 102,    // its path would leave the destination, or cannot be a file name
    kUnknownCodePage = 103,  // iconv has no such code page, or it changes ASCII
};

// The bytes JavaScript registered, read where the reader asks.
class JsSource final : public ByteSource {
public:
    JsSource(int id, std::uint64_t size) : id_(id), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, Problem& problem) const override {
        if (vjs_source_read(id_, static_cast<double>(offset), buffer.data(), buffer.size()) == 1) return true;
        problem = reader_problem(ReaderProblem::ended_early);
        return false;
    }

private:
    int id_;
    std::uint64_t size_;
};

// A JavaScript array that takes a member's bytes as they are decoded.
class JsSink final : public ExpandedSink {
public:
    explicit JsSink(int id) : id_(id) {}
    bool take(std::span<const std::uint8_t> block) override {
        return vjs_sink_take(id_, block.data(), block.size()) == 1;
    }

private:
    int id_;
};

}  // namespace

// One member as JavaScript reads it: every field 32 bits wide, in this
// order, pointers into the archive object's memory.
struct vjs_member_facts {
    std::uint32_t index;                    // 1 for the first member
    std::uint32_t compressed_size;
    std::int32_t year, month, day, hour, minute, second;  // year 0: no valid stored date and time
    std::int32_t literal_mode;              // 0 binary, 1 ascii, -1 unknown (another byte, or no stream)
    std::uint32_t dictionary_size;          // 1024, 2048 or 4096; 0 unknown
    const char* stored_name;                // the bytes, up to the first NUL
    std::uint32_t stored_name_size;
    const char* name;                       // UTF-8, the path extract writes; empty when refused
    std::uint32_t name_size;
};
static_assert(sizeof(vjs_member_facts) == 14 * 4 && offsetof(vjs_member_facts, name_size) == 13 * 4,
              "index.js reads the facts as fourteen 32-bit words");

struct ArchiveEntry {
    ArchiveMember member;
    std::string name;
    std::optional<Problem> refusal;
    vjs_member_facts facts{};
};

struct vjs_archive {
    vjs_archive(int source_id, std::uint64_t size) : source(source_id, size) {}

    JsSource source;
    CodePage code_page;
    ArchiveReader reader;
    std::deque<ArchiveEntry> entries;  // a deque: the facts' pointers stay where they are as it grows
    std::string label;
    int status = kArchiveOk;
    std::string problem;  // of the open, or of the last read that failed
};

// How far a pulled member's stream has been read, for the caller's progress.
class ReadSoFar final : public ReadProgress {
public:
    void started(std::uint64_t) override {}
    void advanced(std::uint64_t done) override { done_ = done; }
    void finished() override {}
    std::uint64_t done() const { return done_; }

private:
    std::uint64_t done_ = 0;
};

// A member pulled a piece at a time, with a decoder of its own, so that
// several can be open at once.
struct vjs_member_stream {
    vjs_member_stream(const vjs_archive& archive, const ArchiveEntry& entry)
        : decoding(decoder, archive.reader, entry.member, &read),
          label(member_label(entry.member, archive.code_page)),
          compressed_size(entry.member.stream_size()) {}

    voderi::Decoder decoder;
    ReadSoFar read;
    MemberDecoding decoding;
    std::string label;
    std::uint32_t compressed_size;
    std::size_t produced = 0;  // by the last pull
    std::string problem;
};

namespace {

int fail(std::string& problem_text, int status, std::string text) {
    problem_text = std::move(text);
    return status;
}

// What a decoded member's outcome means, as vjs_archive_read returns it.
int member_result(const StreamOutcome& outcome, std::uint32_t compressed_size, const std::string& label,
                  std::string& problem_text) {
    if (outcome.read_problem) return fail(problem_text, kArchiveBroken, label + ": " + outcome.read_problem->text);
    const std::optional<Problem> damage = stream_damage(outcome, compressed_size);
    if (!damage) return kArchiveOk;
    // Whatever else the reader finds wrong with a stream decoded to its end is a bad stream too.
    const voderi::Result result = outcome.result == voderi::Result::ok ? voderi::Result::bad_stream : outcome.result;
    return fail(problem_text, static_cast<int>(result), label + ": " + damage->text);
}

void fill_facts(ArchiveEntry& entry) {
    vjs_member_facts& facts = entry.facts;
    const ArchiveMember& member = entry.member;
    facts.index = member.index;
    facts.compressed_size = member.stream_size();
    CalendarTime stamp;
    if (stored_stamp(member.header.write_date, member.header.write_time, stamp) == StoredStamp::valid) {
        facts.year = stamp.year;
        facts.month = stamp.month;
        facts.day = stamp.day;
        facts.hour = stamp.hour;
        facts.minute = stamp.minute;
        facts.second = stamp.second;
    }
    facts.stored_name = member.stored_name.data();
    facts.stored_name_size = static_cast<std::uint32_t>(member.stored_name.size());
    facts.name = entry.name.data();
    facts.name_size = entry.refusal ? 0 : static_cast<std::uint32_t>(entry.name.size());
}

// The member's stream header, or what keeps it from being read.
std::optional<Problem> read_header(const vjs_archive& archive, ArchiveEntry& entry) {
    StreamHeader header;
    Problem problem;
    if (!read_stream_header(archive.reader, entry.member, header, problem)) return problem;
    entry.facts.literal_mode = header.literal_mode == nullptr ? -1 : std::string_view(header.literal_mode) == "ascii";
    entry.facts.dictionary_size = header.dictionary_size;
    return std::nullopt;
}

int walk(vjs_archive& archive) {
    Problem problem;
    if (!archive.reader.open(archive.source, problem)) return fail(archive.problem, kNotAnArchive, problem.text);
    archive.code_page.to_utf8(trailer_label(archive.reader.trailer()), archive.label);
    for (;;) {
        ArchiveMember member;
        const WalkStep step = archive.reader.next_member(member, problem);
        if (step == WalkStep::end) return kArchiveOk;
        if (step == WalkStep::broken) {
            const std::string where = member.index == 0 ? "" : member_label(member, archive.code_page) + ": ";
            return fail(archive.problem, kArchiveBroken, where + problem.text);
        }
        ArchiveEntry& entry = archive.entries.emplace_back();
        entry.member = std::move(member);
        const MemberPath path = member_output_path(entry.member, archive.code_page, false);
        entry.refusal = path_problem(path, archive.code_page);
        entry.name = path.shown;
        if (std::optional<Problem> unreadable = read_header(archive, entry))
            return fail(archive.problem, kArchiveBroken,
                        member_label(entry.member, archive.code_page) + ": " + unreadable->text);
        fill_facts(entry);
    }
}

}  // namespace

extern "C" {

// Opens the `size` bytes registered as `source`, with names and the label
// in `code_page` ("cp437", "cp850", any name iconv knows, or "raw"), and
// walks every member. Null only when there is no memory; otherwise
// vjs_archive_status tells whether it is an archive.
EMSCRIPTEN_KEEPALIVE vjs_archive* vjs_archive_open(int source, double size, const char* code_page) {
    auto* archive = new (std::nothrow) vjs_archive(source, static_cast<std::uint64_t>(size));
    if (archive == nullptr) return nullptr;
    switch (archive->code_page.open(code_page)) {
        case CodePage::Opened::ok: archive->status = walk(*archive); break;
        case CodePage::Opened::unknown:
            archive->status = fail(archive->problem, kUnknownCodePage,
                                   std::string("iconv knows no code page '") + code_page + "'");
            break;
        case CodePage::Opened::changes_ascii:
            archive->status = fail(archive->problem, kUnknownCodePage,
                                   std::string("the code page '") + code_page +
                                       "' does not keep ASCII characters as they are, which stored names need");
            break;
    }
    return archive;
}

EMSCRIPTEN_KEEPALIVE void vjs_archive_free(vjs_archive* archive) { delete archive; }
EMSCRIPTEN_KEEPALIVE int vjs_archive_status(const vjs_archive* archive) { return archive->status; }
// The text of the last failure: of the open, or of the last vjs_archive_read.
EMSCRIPTEN_KEEPALIVE const char* vjs_archive_problem(const vjs_archive* archive) { return archive->problem.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* vjs_archive_label(const vjs_archive* archive) { return archive->label.c_str(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t vjs_archive_preset_options(const vjs_archive* archive) {
    return archive->reader.trailer().preset_options;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t vjs_archive_member_count(const vjs_archive* archive) {
    return static_cast<std::uint32_t>(archive->entries.size());
}
// The facts of the member at `position` (0 for the first).
EMSCRIPTEN_KEEPALIVE const vjs_member_facts* vjs_archive_member(const vjs_archive* archive, std::uint32_t position) {
    return position < archive->entries.size() ? &archive->entries[position].facts : nullptr;
}

// Decodes the member at `position` whole into the JavaScript sink, with
// the decoder's work area (see codec_exports.cpp); 0, or what is wrong (a
// refused name, a damaged stream as the decoder's result, an archive that
// cannot be read), with vjs_archive_problem's text naming the member.
EMSCRIPTEN_KEEPALIVE int vjs_archive_read(vjs_archive* archive, std::uint32_t position, vjs_decoder* decoder,
                                          int sink_id) {
    const ArchiveEntry& entry = archive->entries.at(position);
    const std::string label = member_label(entry.member, archive->code_page);
    if (entry.refusal) return fail(archive->problem, kMemberRefused, label + ": " + entry.refusal->text);
    JsSink sink(sink_id);
    const StreamOutcome outcome = decode_member(decoder->decoder, archive->reader, entry.member, sink);
    return member_result(outcome, entry.member.stream_size(), label, archive->problem);
}

// The member at `position` to be pulled; null, with vjs_archive_problem's
// text, when its name is refused, and with none when there is no memory.
EMSCRIPTEN_KEEPALIVE vjs_member_stream* vjs_member_stream_open(vjs_archive* archive, std::uint32_t position) {
    const ArchiveEntry& entry = archive->entries.at(position);
    archive->problem.clear();  // null with no text: no memory
    if (entry.refusal) {
        const std::string label = member_label(entry.member, archive->code_page);
        fail(archive->problem, kMemberRefused, label + ": " + entry.refusal->text);
        return nullptr;
    }
    return new (std::nothrow) vjs_member_stream(*archive, entry);
}

EMSCRIPTEN_KEEPALIVE void vjs_member_stream_free(vjs_member_stream* stream) { delete stream; }

// Up to `capacity` more bytes into `output` (vjs_member_stream_produced
// tells how many): VODERI_MORE while the stream goes on, 0 at its end, else
// what is wrong, as vjs_archive_read has it, with vjs_member_stream_problem's
// text.
EMSCRIPTEN_KEEPALIVE int vjs_member_stream_pull(vjs_member_stream* stream, std::uint8_t* output,
                                                std::size_t capacity) {
    stream->produced = stream->decoding.pull({output, capacity});
    if (!stream->decoding.done()) return static_cast<int>(voderi::Result::more);
    return member_result(stream->decoding.outcome(), stream->compressed_size, stream->label, stream->problem);
}

EMSCRIPTEN_KEEPALIVE std::size_t vjs_member_stream_produced(const vjs_member_stream* stream) {
    return stream->produced;
}
// How many of the member's compressed bytes have been read, for progress.
EMSCRIPTEN_KEEPALIVE double vjs_member_stream_read(const vjs_member_stream* stream) {
    return static_cast<double>(stream->read.done());
}
EMSCRIPTEN_KEEPALIVE const char* vjs_member_stream_problem(const vjs_member_stream* stream) {
    return stream->problem.c_str();
}

}  // extern "C"
