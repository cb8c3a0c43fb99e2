#include "packer/archive_writer.hpp"

#include <fcntl.h>

#include "format/checksums.hpp"
#include "format/container.hpp"
#include "format/text_escape.hpp"
#include "packer/pack_error.hpp"
#include "posix/file_io.hpp"
#include "posix/unique_fd.hpp"

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;  // bytes written out at once, and read at once from the stub

// What the encoder's callbacks share with add_member. The callbacks cannot
// report failures themselves, so they note them and stop.
struct StreamState {
    int in = -1;
    OutputBuffer* out = nullptr;
    std::uint64_t bytes_in = 0;
    std::uint32_t crc = 0;  // of the bytes read so far
    std::uint64_t bytes_out = 0;
    std::uint64_t room = 0;  // bytes the stream may take before the trailer is out of the extractor's reach
    InputProgress* progress = nullptr;
    bool read_failed = false;
    bool write_failed = false;
    bool too_large = false;  // the stream outgrew `room`; nothing more is written
};

std::size_t read_input(void* context, std::uint8_t* buffer, std::size_t size) {
    auto& state = *static_cast<StreamState*>(context);
    if (state.read_failed) return 0;
    const IoResult read = read_all(state.in, std::span(buffer, size));
    if (read.error != 0) {
        state.read_failed = true;
        return 0;
    }
    state.bytes_in += read.done;
    if (state.progress) state.progress->read(state.bytes_in);
    state.crc = crc32_update(state.crc, std::span(buffer, read.done));  // while the block is in the cache
    return read.done;
}

int write_stream(void* context, const std::uint8_t* data, std::size_t size) {
    auto& state = *static_cast<StreamState*>(context);
    state.bytes_out += size;
    state.too_large = state.bytes_out > state.room;
    if (state.too_large) return 1;  // stops the encoder
    state.write_failed = !state.out->put(std::span(data, size));
    return state.write_failed ? 1 : 0;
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
                               const std::filesystem::path& source, const voderi::ImplodeOptions& options,
                               InputProgress* progress) {
    const UniqueFd in = open_for_reading(source);
    if (!in.valid()) throw PackRefusal("cannot read '" + printable_text(source.string()) + "'");

    MemberHeader header;
    header.write_date = stamp.date;
    header.write_time = stamp.time;
    header.name_length = static_cast<std::uint16_t>(stored_name.size() + 1);
    const std::uint64_t header_at = out_.position();
    write_bytes(encode_member_header(header));
    write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(stored_name.c_str()), stored_name.size() + 1));
    std::string member = "'";  // (built in steps: GCC 12 warns wrongly about "'" + string)
    member += printable_text(source.string());
    member += '\'';
    check_reach(out_.position(), member);

    StreamState state;
    state.in = in.get();
    state.out = &out_;
    state.room = kFarthestTrailer - out_.position();
    state.progress = progress;
    const voderi::Result result = encoder_.implode(options, read_input, write_stream, &state);
    if (state.read_failed) throw PackRefusal("cannot read " + member);
    if (state.bytes_in >= kFourGiB) throw PackRefusal(member + " grew to 4 GiB or more while it was packed");
    if (state.too_large) throw beyond_reach(member);
    if (state.write_failed) write_failed();
    if (result != voderi::Result::ok) throw PackRefusal("cannot compress " + member);

    // The size and the checksum go into the header, which is written out by now.
    header.compressed_size = static_cast<std::uint32_t>(state.bytes_out);
    header.reserved_dword = state.crc;
    check_.add(state.crc);
    write_out();
    if (pwrite_all(out_.fd(), header_at, encode_member_header(header)).error != 0) write_failed();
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
