#include "member_stream_object.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// The member's blocks, from the thread that decodes it to whoever reads.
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

    // Up to `buffer.size()` of the member's next bytes; 0 at its end, or
    // where decoding stopped (see failure()). With the GIL let go; throws
    // std::system_error when no thread can be started.
    std::size_t read(std::span<std::uint8_t> buffer) {
        std::unique_lock lock(mutex_);
        if (!thread_.joinable() && !finished_) thread_ = std::thread(&MemberPipe::decode, this);
        changed_.wait(lock, [&] { return !pending_.empty() || finished_; });
        const std::size_t count = std::min(buffer.size(), pending_.size());
        std::copy_n(pending_.begin(), count, buffer.begin());
        pending_ = pending_.subspan(count);
        if (pending_.empty()) changed_.notify_all();
        return count;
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
        if (block.empty()) return true;
        std::unique_lock lock(mutex_);
        pending_ = block;
        changed_.notify_all();
        changed_.wait(lock, [&] { return pending_.empty() || stopping_; });
        return !stopping_;
    }

private:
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
    std::span<const std::uint8_t> pending_;  // the block the decoder waits with, less what was read
    bool stopping_ = false;                  // the reader has gone: the decoder is to stop
    bool finished_ = false;                  // decode_member has returned
    bool out_of_memory_ = false;
    StreamOutcome outcome_;
    std::thread thread_;  // started by the first read
};

struct MemberStreamObject {
    PyObject_HEAD
    MemberPipe* pipe;  // nullptr once closed
    std::size_t position;
    std::shared_ptr<ArchiveCore>* core;  // for the member's label
};

void close_pipe(MemberStreamObject& stream) {
    MemberPipe* pipe = std::exchange(stream.pipe, nullptr);
    if (!pipe) return;
    GilReleased released;
    delete pipe;
}

void member_stream_dealloc(PyObject* self) {
    auto& stream = *reinterpret_cast<MemberStreamObject*>(self);
    close_pipe(stream);
    delete stream.core;
    free_object(self);
}

// readinto(buffer) -> int: 0 at the member's sound end; VoderiError where
// decoding stopped short of it, and at every read after.
PyObject* member_stream_readinto(PyObject* self, PyObject* argument) {
    auto& stream = *reinterpret_cast<MemberStreamObject*>(self);
    if (!stream.pipe) {
        PyErr_SetString(PyExc_ValueError, "the member stream is closed");
        return nullptr;
    }
    Py_buffer view;
    if (PyObject_GetBuffer(argument, &view, PyBUF_WRITABLE) != 0) return nullptr;
    if (view.len == 0) {
        PyBuffer_Release(&view);
        return PyLong_FromLong(0);
    }
    std::size_t count = 0;
    bool started = true;
    {
        GilReleased released;
        try {
            count = stream.pipe->read({static_cast<std::uint8_t*>(view.buf), static_cast<std::size_t>(view.len)});
        } catch (const std::system_error&) {
            started = false;
        }
    }
    PyBuffer_Release(&view);
    if (!started) {
        PyErr_SetString(PyExc_RuntimeError, "cannot start a thread to decode the member");
        return nullptr;
    }
    if (count > 0) return PyLong_FromSize_t(count);
    voderi::Result result = voderi::Result::ok;
    const std::optional<Problem> failure = stream.pipe->failure(result);
    if (!failure) return PyLong_FromLong(0);
    const bool decoder_said = result != voderi::Result::ok && result != voderi::Result::write_failed;
    const MemberFacts& facts = (*stream.core)->facts[stream.position];
    return raise_voderi_error(facts.label + ": " + failure->text,
                              decoder_said ? std::optional<int>(static_cast<int>(result)) : std::nullopt);
}

PyObject* member_stream_close(PyObject* self, PyObject*) {
    close_pipe(*reinterpret_cast<MemberStreamObject*>(self));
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
    auto& stream = *reinterpret_cast<MemberStreamObject*>(self.get());
    try {
        stream.core = new std::shared_ptr<ArchiveCore>(core);
        stream.position = position;
        stream.pipe = new MemberPipe(std::move(core), position);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    return self.release();
}
