#include "packer/archive_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>

#include "format/checksums.hpp"
#include "format/container.hpp"
#include "format/text_escape.hpp"
#include "packer/pack_error.hpp"
#include "posix/file_io.hpp"
#include "posix/unique_fd.hpp"

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;  // bytes written out at once, and read at once from the stub
constexpr std::size_t kWholeReadStep = 1 << 20;  // bytes of a member read whole at once, between progress reports

// What the encoder's callbacks share with compress_file. The callbacks
// cannot report failures themselves, so they note them and stop.
struct StreamState {
    int in = -1;
    ByteTarget* target = nullptr;
    std::uint64_t room = 0;  // bytes the stream may take
    InputProgress* progress = nullptr;
    CompressedStream stream;
};

std::size_t read_input(void* context, std::uint8_t* buffer, std::size_t size) {
    auto& state = *static_cast<StreamState*>(context);
    CompressedStream& stream = state.stream;
    if (stream.read_failed) return 0;
    const IoResult read = read_all(state.in, std::span(buffer, size));
    if (read.error != 0) {
        stream.read_failed = true;
        return 0;
    }
    stream.bytes_in += read.done;
    if (state.progress) state.progress->read(stream.bytes_in);
    stream.crc = crc32_update(stream.crc, std::span(buffer, read.done));  // while the block is in the cache
    return read.done;
}

int write_stream(void* context, const std::uint8_t* data, std::size_t size) {
    auto& state = *static_cast<StreamState*>(context);
    CompressedStream& stream = state.stream;
    stream.bytes_out += size;
    stream.too_large = stream.bytes_out > state.room;
    if (stream.too_large) return 1;  // stops the encoder
    stream.target_failed = !state.target->put(std::span(data, size));
    return stream.target_failed ? 1 : 0;
}

PackRefusal beyond_reach(const std::string& what) {
    return PackRefusal(what + " takes the self-extracting file past 2 GiB, farther than the extractor can read");
}

// Throws unless the extractor could still seek to a trailer written at
// `position`; `what` names what took the file there.
void check_reach(std::uint64_t position, const std::string& what) {
    if (!extractor_reaches(position)) throw beyond_reach(what);
}

UniqueFd open_for_reading(const std::filesystem::path& path) { return UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC)); }

}  // namespace

OutputBuffer::OutputBuffer(int fd) : fd_(fd) { pending_.reserve(kBufferSize); }

bool OutputBuffer::put(std::span<const std::uint8_t> bytes) {
    while (!failed_ && !bytes.empty()) {
        const std::size_t taken = std::min(bytes.size(), kBufferSize - pending_.size());
        pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        bytes = bytes.subspan(taken);
        if (pending_.size() == kBufferSize) flush();
    }
    return !failed_;
}

bool OutputBuffer::flush() {
    if (failed_) return false;
    const IoResult written = write_all(fd_, pending_);
    written_ += written.done;
    pending_.clear();
    failed_ = written.error != 0;
    return !failed_;
}

CompressedStream compress_file(int in, const voderi::ImplodeOptions& options, voderi::Encoder& encoder,
                               ByteTarget& target, std::uint64_t room, InputProgress* progress) {
    StreamState state;
    state.in = in;
    state.target = &target;
    state.room = room;
    state.progress = progress;
    state.stream.result = encoder.implode(options, read_input, write_stream, &state);
    return state.stream;
}

CompressedStream compress_file(const std::filesystem::path& source, const voderi::ImplodeOptions& options,
                               voderi::Encoder& encoder, ByteTarget& target, std::uint64_t room,
                               InputProgress* progress) {
    const UniqueFd in = open_for_reading(source);
    if (!in.valid()) {
        CompressedStream stream;
        stream.open_failed = true;
        return stream;
    }
    return compress_file(in.get(), options, encoder, target, room, progress);
}

// The file is read to its end before the library's call takes it whole;
// the stream goes to the target once made, the room checked first.
CompressedStream compress_file_in_pieces(int in, const voderi::ImplodeOptions& options, unsigned threads,
                                         voderi::Encoder& encoder, ByteTarget& target, std::uint64_t room,
                                         InputProgress* progress) {
    struct stat status {};
    if (fstat(in, &status) != 0 || status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > kPiecesLimit)
        return compress_file(in, options, encoder, target, room, progress);
    const auto size = static_cast<std::size_t>(status.st_size);
    // One byte more than the file holds, to see that it has not grown.
    std::unique_ptr<std::uint8_t[]> input(new (std::nothrow) std::uint8_t[size + 1]);
    const std::size_t bound = voderi::implode_bound(size);
    const std::unique_ptr<std::uint8_t[]> output(new (std::nothrow) std::uint8_t[bound]);
    if (input == nullptr || output == nullptr) return compress_file(in, options, encoder, target, room, progress);

    CompressedStream stream;
    std::size_t held = 0;
    for (;;) {
        const std::size_t step = std::min(kWholeReadStep, size + 1 - held);
        const IoResult read = read_all(in, std::span(input.get() + held, step));
        if (read.error != 0) {
            stream.read_failed = true;
            return stream;
        }
        stream.crc = crc32_update(stream.crc, std::span(input.get() + held, read.done));
        held += read.done;
        stream.bytes_in = held;
        if (progress) progress->read(held);
        if (read.done < step || held > size) break;
    }
    voderi::ImplodeOptions split = options;
    split.threads = std::max(threads, 1U);
    const voderi::Written written =
        held > size ? voderi::Written{voderi::Result::no_memory, 0}
                    : encoder.implode(std::span(input.get(), held), std::span(output.get(), bound), split);
    input.reset();
    if (written.result == voderi::Result::no_memory) {
        // Grown since it was measured, or short of memory: streamed from its
        // start instead.
        if (lseek(in, 0, SEEK_SET) != 0) {
            CompressedStream failed;
            failed.read_failed = true;
            return failed;
        }
        return compress_file(in, options, encoder, target, room, progress);
    }
    stream.result = written.result;
    if (written.result != voderi::Result::ok) return stream;
    stream.bytes_out = written.size;
    stream.too_large = written.size > room;
    if (!stream.too_large) stream.target_failed = !target.put(std::span(output.get(), written.size));
    return stream;
}

CompressedStream compress_file_in_pieces(const std::filesystem::path& source, const voderi::ImplodeOptions& options,
                                         unsigned threads, voderi::Encoder& encoder, ByteTarget& target,
                                         std::uint64_t room, InputProgress* progress) {
    const UniqueFd in = open_for_reading(source);
    if (!in.valid()) {
        CompressedStream stream;
        stream.open_failed = true;
        return stream;
    }
    return compress_file_in_pieces(in.get(), options, threads, encoder, target, room, progress);
}

ArchiveWriter::ArchiveWriter(int fd, std::string name) : name_(std::move(name)), out_(fd) {}

void ArchiveWriter::write_failed() const { throw PackRefusal("cannot write '" + printable_text(name_) + "'"); }

void ArchiveWriter::write_bytes(std::span<const std::uint8_t> bytes) {
    if (!out_.put(bytes)) write_failed();
}

void ArchiveWriter::write_out() {
    if (!out_.flush()) write_failed();
}

void ArchiveWriter::write_image_and_header(const std::filesystem::path& stub) {
    const UniqueFd image = open_for_reading(stub);
    const std::string shown_stub = "the stub '" + printable_text(stub.string()) + "'";
    if (!image.valid()) throw PackRefusal("cannot read " + shown_stub);
    std::vector<std::uint8_t> chunk(kBufferSize);
    for (;;) {
        const IoResult read = read_all(image.get(), chunk);
        if (read.error != 0) throw PackRefusal("cannot read " + shown_stub);
        write_bytes(std::span(chunk).first(read.done));
        if (read.done < chunk.size()) break;
    }
    check_reach(out_.position() + kArchiveHeaderSize, shown_stub);
    archive_offset_ = static_cast<std::uint32_t>(out_.position());
    write_bytes(encode_archive_header());
}

void ArchiveWriter::add_member(const std::string& stored_name, FatStamp stamp,
                               const std::filesystem::path& source, std::uint64_t size,
                               const voderi::ImplodeOptions& options, unsigned threads, InputProgress* progress) {
    const UniqueFd in = open_for_reading(source);
    if (!in.valid()) throw PackRefusal("cannot read '" + printable_text(source.string()) + "'");
    begin_member(stored_name, stamp, source);
    end_member(imploded_in_pieces(size)
                   ? compress_file_in_pieces(in.get(), options, threads, encoder_, out_, room(), progress)
                   : compress_file(in.get(), options, encoder_, out_, room(), progress));
}

void ArchiveWriter::begin_member(const std::string& stored_name, FatStamp stamp, const std::filesystem::path& source) {
    header_ = MemberHeader{};
    header_.write_date = stamp.date;
    header_.write_time = stamp.time;
    header_.name_length = static_cast<std::uint16_t>(stored_name.size() + 1);
    header_at_ = out_.position();
    write_bytes(encode_member_header(header_));
    write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(stored_name.c_str()), stored_name.size() + 1));
    std::string shown(1, '\'');  // (built in steps: GCC 12 warns wrongly about "'" + string)
    shown += printable_text(source.string());
    shown += '\'';
    member_shown_ = std::move(shown);
    check_reach(out_.position(), member_shown_);
}

std::uint64_t ArchiveWriter::room() const { return kFarthestTrailer - out_.position(); }

void ArchiveWriter::end_member(const CompressedStream& stream) {
    const std::string& member = member_shown_;
    if (stream.open_failed || stream.read_failed) throw PackRefusal("cannot read " + member);
    if (stream.bytes_in >= kFourGiB) throw PackRefusal(member + " grew to 4 GiB or more while it was packed");
    if (stream.too_large) throw beyond_reach(member);
    if (stream.target_failed) write_failed();
    if (stream.result != voderi::Result::ok) throw PackRefusal("cannot compress " + member);

    // The size and the checksum go into the header, which is written out by now.
    header_.compressed_size = static_cast<std::uint32_t>(stream.bytes_out);
    header_.reserved_dword = stream.crc;
    check_.add(stream.crc);
    write_out();
    if (pwrite_all(out_.fd(), header_at_, encode_member_header(header_)).error != 0) write_failed();
    ++member_count_;
}

void ArchiveWriter::finish(std::uint32_t preset_options, std::string_view label) {
    ArchiveTrailer trailer;
    trailer.preset_options = preset_options;
    trailer.member_count = member_count_;
    trailer.archive_offset = archive_offset_;
    set_trailer_label(trailer, label);
    mark_checksums(trailer, check_);
    write_bytes(encode_trailer(trailer));
    write_out();
}
