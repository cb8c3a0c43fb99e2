#include "member_stream_object.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "codec_errors.hpp"

namespace {

// Four of the decoder's 32 KiB blocks: room to decode ahead of the reader.
constexpr std::size_t kRingSize = 4 * voderi::kExplodeBlockSize;

// The member's bytes, from the thread that decodes it to the one reader.
// Each side copies into or out of the ring with the lock let go: only the
// decoder writes beyond `written_`, only the reader reads before it.
class MemberPipe final : public ExpandedSink {
public:
    MemberPipe(std::shared_ptr<ArchiveCore> core, std::size_t position)
        : core_(std::move(core)), member_(core_->members[position]) {}
    // Stops the decoding thread and waits for it; with the GIL let go, for
    // the thread may need it to read a Python file object.
    ~MemberPipe() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    MemberPipe(const MemberPipe&) = delete;
    MemberPipe& operator=(const MemberPipe&) = delete;

    // The member's next `buffer.size()` bytes, or fewer where it ends; 0
    // at its end, or where decoding stopped (see failure()). With the GIL
    // let go; throws std::system_error when no thread can be started,
    // std::bad_alloc without memory for the ring.
    std::size_t read(std::span<std::uint8_t> buffer) {
        std::unique_lock lock(mutex_);
        if (ring_.empty()) {
            ring_.resize(kRingSize);
            thread_ = std::thread(&MemberPipe::decode, this);
        }
        std::size_t done = 0;
        while (done < buffer.size()) {
            changed_.wait(lock, [&] { return written_ > taken_ || finished_; });
            if (written_ == taken_) break;  // finished
            const std::size_t count = std::min<std::uint64_t>(buffer.size() - done, written_ - taken_);
            const std::uint64_t from = taken_;
            lock.unlock();
            copy_out(from, buffer.subspan(done, count));
            lock.lock();
            taken_ += count;
            done += count;
            changed_.notify_all();
        }
        return done;
    }

    // Once read() has given 0: what kept the member from its sound end,
    // with the codec's result when the decoder found it.
    std::optional<Problem> failure(voderi::Result& result) const {
        const std::lock_guard lock(mutex_);
        result = outcome_.result;
        if (out_of_memory_) return Problem{ProblemKind::member, "out of memory"};
        if (outcome_.read_problem) return outcome_.read_problem;
        return stream_damage(outcome_, member_.stream_size());
    }

    bool take(std::span<const std::uint8_t> block) override {
        while (!block.empty()) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return written_ - taken_ < kRingSize || stopping_; });
            if (stopping_) return false;
            const std::size_t count = std::min<std::uint64_t>(block.size(), kRingSize - (written_ - taken_));
            const std::uint64_t at = written_;
            lock.unlock();
            copy_in(at, block.first(count));
            lock.lock();
            written_ += count;
            changed_.notify_all();
            block = block.subspan(count);
        }
        return true;
    }

private:
    // The ring's bytes from the stream position `at` on, in one or two parts.
    void copy_out(std::uint64_t at, std::span<std::uint8_t> out) const {
        const std::size_t start = at % kRingSize;
        const std::size_t first = std::min(out.size(), kRingSize - start);
        std::copy_n(ring_.begin() + static_cast<std::ptrdiff_t>(start), first, out.begin());
        std::copy_n(ring_.begin(), out.size() - first, out.begin() + static_cast<std::ptrdiff_t>(first));
    }

    void copy_in(std::uint64_t at, std::span<const std::uint8_t> bytes) {
        const std::size_t start = at % kRingSize;
        const std::size_t first = std::min(bytes.size(), kRingSize - start);
        std::copy_n(bytes.begin(), first, ring_.begin() + static_cast<std::ptrdiff_t>(start));
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.size() - first, ring_.begin());
    }

    void decode() {
        StreamOutcome outcome;
        bool out_of_memory = false;
        try {
            voderi::Decoder decoder;
            outcome = decode_member(decoder, core_->reader, member_, *this);
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
        {
            const std::lock_guard lock(mutex_);
            outcome_ = std::move(outcome);
            out_of_memory_ = out_of_memory;
            finished_ = true;
        }
        changed_.notify_all();
    }

    std::shared_ptr<ArchiveCore> core_;
    ArchiveMember member_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> ring_;  // made, and the thread started, by the first read
    std::uint64_t written_ = 0;       // the member's bytes put into the ring
    std::uint64_t taken_ = 0;         // the member's bytes read out of it
    bool stopping_ = false;           // the reader has gone: the decoder is to stop
    bool finished_ = false;           // decode_member has returned
    bool out_of_memory_ = false;
    StreamOutcome outcome_;
    std::thread thread_;
};

struct MemberStreamState {
    std::mutex mutex;  // one call at a time: close() waits for a read
    std::unique_ptr<MemberPipe> pipe;  // none once closed
    std::shared_ptr<ArchiveCore> core;  // for the member's label
    std::size_t position;
};

struct MemberStreamObject {
    PyObject_HEAD
    MemberStreamState* state;
};

MemberStreamState& state_of(PyObject* self) { return *reinterpret_cast<MemberStreamObject*>(self)->state; }

// Stops the decoding thread, with the GIL let go (see ~MemberPipe).
void close_pipe(MemberStreamState& state) {
    std::unique_ptr<MemberPipe> pipe = std::move(state.pipe);
    if (!pipe) return;
    GilReleased released;
    pipe.reset();
}

void member_stream_dealloc(PyObject* self) {
    MemberStreamState* state = reinterpret_cast<MemberStreamObject*>(self)->state;
    if (state) {
        close_pipe(*state);
        delete state;
    }
    free_object(self);
}

// readinto(buffer) -> int: 0 at the member's sound end; VoderiError where
// decoding stopped short of it, and at every read after.
PyObject* member_stream_readinto(PyObject* self, PyObject* argument) {
    MemberStreamState& state = state_of(self);
    Py_buffer view;
    if (PyObject_GetBuffer(argument, &view, PyBUF_WRITABLE) != 0) return nullptr;
    const std::span<std::uint8_t> room(static_cast<std::uint8_t*>(view.buf), static_cast<std::size_t>(view.len));
    ObjectLock lock(state.mutex);
    if (!state.pipe) {
        PyBuffer_Release(&view);
        PyErr_SetString(PyExc_ValueError, "the member stream is closed");
        return nullptr;
    }
    std::size_t count = 0;
    const char* failed = nullptr;
    if (!room.empty()) {
        GilReleased released;
        try {
            count = state.pipe->read(room);
        } catch (const std::system_error&) {
            failed = "cannot start a thread to decode the member";
        } catch (const std::bad_alloc&) {
            failed = "out of memory";
        }
    }
    PyBuffer_Release(&view);
    if (failed) {
        PyErr_SetString(PyExc_RuntimeError, failed);
        return nullptr;
    }
    if (count > 0 || room.empty()) return PyLong_FromSize_t(count);
    voderi::Result result = voderi::Result::ok;
    const std::optional<Problem> failure = state.pipe->failure(result);
    if (!failure) return PyLong_FromLong(0);
    return raise_voderi_error(state.core->facts[state.position].label + ": " + failure->text,
                              decoder_fault_code(result));
}

PyObject* member_stream_close(PyObject* self, PyObject*) {
    MemberStreamState& state = state_of(self);
    ObjectLock lock(state.mutex);
    close_pipe(state);
    Py_RETURN_NONE;
}

PyMethodDef member_stream_methods[] = {
    {"readinto", member_stream_readinto, METH_O,
     "readinto($self, buffer, /)\n--\n\nThe member's next bytes into buffer; how many, 0 at its end."},
    {"close", member_stream_close, METH_NOARGS, "close($self, /)\n--\n\nStops decoding."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot member_stream_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(member_stream_dealloc)},
    {Py_tp_methods, member_stream_methods},
    {Py_tp_doc, const_cast<char*>("A member's bytes, decoded as they are read (made by Archive.open).")},
    {0, nullptr},
};

PyType_Spec member_stream_spec = {"voderi._voderi.MemberStream", sizeof(MemberStreamObject), 0,
                                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, member_stream_slots};

PyTypeObject* member_stream_type = nullptr;  // for the module's lifetime

}  // namespace

bool add_member_stream_type(PyObject* module) { return add_type(module, member_stream_spec, &member_stream_type); }

PyObject* new_member_stream(std::shared_ptr<ArchiveCore> core, std::size_t position) {
    PyRef self(member_stream_type->tp_alloc(member_stream_type, 0));
    if (!self) return nullptr;
    try {
        auto state = std::make_unique<MemberStreamState>();
        state->pipe = std::make_unique<MemberPipe>(core, position);
        state->core = std::move(core);
        state->position = position;
        reinterpret_cast<MemberStreamObject*>(self.get())->state = state.release();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    return self.release();
}
