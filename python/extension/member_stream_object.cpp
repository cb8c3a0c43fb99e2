#include "member_stream_object.hpp"

#include <mutex>
#include <new>
#include <optional>

#include "codec_errors.hpp"

namespace {

// The member's decoding, pulled a piece at a time by the reads: the
// decoder and the state of the member's stream, kept from read to read.
class OpenMember {
public:
    OpenMember(std::shared_ptr<ArchiveCore> core, std::size_t position)
        : core_(std::move(core)), member_(core_->members[position]) {}
    OpenMember(const OpenMember&) = delete;
    OpenMember& operator=(const OpenMember&) = delete;

    // The member's next `buffer.size()` bytes, or fewer where it ends; 0
    // at its end, or where decoding stopped (see failure()). With the GIL
    // let go, as the source takes it again to read a Python file object;
    // throws std::bad_alloc without memory for the decoder.
    std::size_t read(std::span<std::uint8_t> buffer) {
        if (!decoding_) {
            decoder_.emplace();
            decoding_.emplace(*decoder_, core_->reader, member_);
        }
        return decoding_->pull(buffer);
    }

    // Once read() has given 0: what kept the member from its sound end,
    // with the codec's result when the decoder found it.
    std::optional<Problem> failure(voderi::Result& result) const {
        const StreamOutcome& outcome = decoding_->outcome();
        result = outcome.result;
        if (outcome.read_problem) return outcome.read_problem;
        return stream_damage(outcome, member_.stream_size());
    }

private:
    std::shared_ptr<ArchiveCore> core_;
    ArchiveMember member_;
    std::optional<voderi::Decoder> decoder_;          // made by the first read
    std::optional<MemberDecoding> decoding_;
};

struct MemberStreamState {
    std::mutex mutex;  // one call at a time: close() waits for a read
    std::unique_ptr<OpenMember> member;  // none once closed
    std::shared_ptr<ArchiveCore> core;  // for the member's label
    std::size_t position;
};

struct MemberStreamObject {
    PyObject_HEAD
    MemberStreamState* state;
};

MemberStreamState& state_of(PyObject* self) { return *reinterpret_cast<MemberStreamObject*>(self)->state; }

void close_member(MemberStreamState& state) { state.member.reset(); }

void member_stream_dealloc(PyObject* self) {
    MemberStreamState* state = reinterpret_cast<MemberStreamObject*>(self)->state;
    if (state) {
        close_member(*state);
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
    if (!state.member) {
        PyBuffer_Release(&view);
        PyErr_SetString(PyExc_ValueError, "the member stream is closed");
        return nullptr;
    }
    std::size_t count = 0;
    const char* failed = nullptr;
    if (!room.empty()) {
        GilReleased released;
        try {
            count = state.member->read(room);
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
    const std::optional<Problem> failure = state.member->failure(result);
    if (!failure) return PyLong_FromLong(0);
    return raise_voderi_error(state.core->facts[state.position].label + ": " + failure->text,
                              decoder_fault_code(result));
}

PyObject* member_stream_close(PyObject* self, PyObject*) {
    MemberStreamState& state = state_of(self);
    ObjectLock lock(state.mutex);
    close_member(state);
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

PyType_Spec member_stream_layout = {"voderi._voderi.MemberStream", sizeof(MemberStreamObject), 0,
                                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, member_stream_slots};

PyTypeObject* member_stream_type = nullptr;  // for the module's lifetime

}  // namespace

bool add_member_stream_type(PyObject* module) { return add_type(module, member_stream_layout, &member_stream_type); }

PyObject* new_member_stream(std::shared_ptr<ArchiveCore> core, std::size_t position) {
    PyRef self(member_stream_type->tp_alloc(member_stream_type, 0));
    if (!self) return nullptr;
    try {
        auto state = std::make_unique<MemberStreamState>();
        state->member = std::make_unique<OpenMember>(core, position);
        state->core = std::move(core);
        state->position = position;
        reinterpret_cast<MemberStreamObject*>(self.get())->state = state.release();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    return self.release();
}
