/*
 * Defines the Encoder and Decoder types for Python, each a heap object pointing to a state struct
 * with the library's codec, a mutex and the object's flags. compress, flush, decompress and finish
 * lock that mutex. All but finish feed the codec through push with the GIL released, growing an
 * OutputBytes until the codec wants input, the room reaches a limit, or the stream ends. An
 * Encoder is fed by compress and ended once by flush. A Decoder keeps untaken input between
 * decompress calls and reports eof, needs_input and unused_data.
 */
#include "codec_objects.hpp"

#include <new>
#include <vector>

#include "codec_errors.hpp"
#include "voderi/codec.hpp"

namespace {

// Room for a piece of the encoder's output: it lags the input by up to a
// block, and comes a block's stream at a time.
constexpr std::size_t kEncoderRoom = 64 * 1024;

// Owned by one EncoderObject through a raw pointer: made in encoder_new and deleted in
// encoder_dealloc.
struct EncoderState {
    voderi::Encoder encoder;
    std::mutex mutex;
    bool flushed = false;  // the stream is done; the object takes nothing more
};

struct EncoderObject {
    PyObject_HEAD
    EncoderState* state;
};

PyObject* encoder_new(PyTypeObject* type, PyObject* args, PyObject* keywords) {
    static const char* names[] = {"level", "literal_mode", "dictionary_size", nullptr};
    int level = 0;
    int literal_mode = 0;
    unsigned dictionary_size = 0;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "iiI:Encoder", const_cast<char**>(names), &level, &literal_mode,
                                     &dictionary_size))
        return nullptr;
    voderi::ImplodeOptions options;
    if (!implode_options_from(level, literal_mode, dictionary_size, options)) return nullptr;
    // tp_alloc zeroes the object, so state is nullptr until set; any failure below drops self, and
    // encoder_dealloc then deletes a null pointer, which does nothing.
    PyRef self(type->tp_alloc(type, 0));
    if (!self) return nullptr;
    auto* object = reinterpret_cast<EncoderObject*>(self.get());
    try {
        object->state = new EncoderState;
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    // The encoder is started once, here, with the checked options; a failing start raises and
    // frees the new object.
    const voderi::Result started = object->state->encoder.start(options);
    if (started != voderi::Result::ok) return raise_codec_error(started);
    return self.release();
}

void encoder_dealloc(PyObject* self) {
    delete reinterpret_cast<EncoderObject*>(self)->state;
    free_object(self);
}

// Pushes `input` (all of it, and the end of the stream with `last`) and
// returns what the encoder wrote meanwhile.
PyObject* encoder_push(EncoderState& state, std::span<const std::uint8_t> input, bool last) {
    // Output starts at 64 KiB and only grows, so one call returns every stream byte the encoder
    // gave for this piece.
    OutputBytes output;
    if (!output.reserve(kEncoderRoom)) return nullptr;
    std::size_t consumed = 0;
    for (;;) {
        voderi::Pushed pushed{};
        {
            GilReleased released;
            pushed = state.encoder.push(input.subspan(consumed), output.room(), last);
        }
        consumed += pushed.consumed;
        output.wrote(pushed.produced);
        if (pushed.result == voderi::Result::ok) break;
        if (pushed.result != voderi::Result::more) return raise_codec_error(pushed.result);
        // Without the end, the encoder is done with this piece once it has
        // taken all of it and left room unused.
        if (!last && consumed == input.size() && !output.room().empty()) break;
        // Reached when the room is full, input is left, or the end is still to be written: room
        // grows by at least 64 KiB and the push goes on.
        if (!output.grow(kEncoderRoom)) return nullptr;
    }
    return output.finish();
}

// After a successful flush, compress and flush both raise ValueError instead of reaching the
// finished encoder.
bool refuse_if_flushed(const EncoderState& state) {
    if (!state.flushed) return false;
    PyErr_SetString(PyExc_ValueError, "the compressor has been flushed: its stream is complete");
    return true;
}

PyObject* encoder_compress(PyObject* self, PyObject* data) {
    EncoderState& state = *reinterpret_cast<EncoderObject*>(self)->state;
    InputBuffer input;
    if (!input.hold(data)) return nullptr;
    ObjectLock lock(state.mutex);
    if (refuse_if_flushed(state)) return nullptr;
    return encoder_push(state, input.bytes(), false);
}

PyObject* encoder_flush(PyObject* self, PyObject*) {
    EncoderState& state = *reinterpret_cast<EncoderObject*>(self)->state;
    ObjectLock lock(state.mutex);
    if (refuse_if_flushed(state)) return nullptr;
    // An empty piece with last set asks the encoder only for the stream's remaining bytes and its
    // end.
    PyObject* rest = encoder_push(state, {}, true);
    // Marked done only when the last bytes came back; after a failure flushed stays false.
    if (rest) state.flushed = true;
    return rest;
}

PyMethodDef encoder_methods[] = {
    {"compress", encoder_compress, METH_O, "compress(data, /)\n--\n\nTakes data; returns the stream's bytes ready."},
    {"flush", encoder_flush, METH_NOARGS, "flush($self, /)\n--\n\nEnds the stream; returns its last bytes."},
    {nullptr, nullptr, 0, nullptr},
};

// Owned like EncoderState; eof and needs_input back the getters of the same names.
struct DecoderState {
    voderi::Decoder decoder;
    std::mutex mutex;
    std::vector<std::uint8_t> held;  // input given that the decoder has not taken yet
    PyRef unused_data;               // what followed the end code, once it is decoded
    // Set once push returns ok or finish finds the end code; from then on decompress raises
    // EOFError.
    bool eof = false;
    // True until a call ends with output it could not hand over or input left over; false for good
    // after eof.
    bool needs_input = true;
};

struct DecoderObject {
    PyObject_HEAD
    DecoderState* state;
};

PyObject* decoder_new(PyTypeObject* type, PyObject* args, PyObject* keywords) {
    static const char* names[] = {nullptr};
    if (!PyArg_ParseTupleAndKeywords(args, keywords, ":Decoder", const_cast<char**>(names))) return nullptr;
    PyRef self(type->tp_alloc(type, 0));
    if (!self) return nullptr;
    auto* object = reinterpret_cast<DecoderObject*>(self.get());
    try {
        object->state = new DecoderState;
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    // unused_data starts as empty bytes, so the getter has an object to return before the end.
    object->state->unused_data = PyRef(PyBytes_FromStringAndSize("", 0));
    if (!object->state->unused_data) return nullptr;
    return self.release();
}

void decoder_dealloc(PyObject* self) {
    delete reinterpret_cast<DecoderObject*>(self)->state;
    free_object(self);
}

// Decodes what `input` and the decoder hold, up to `limit` bytes of output,
// and keeps what the decoder did not take for the next call.
PyObject* decoder_run(DecoderState& state, std::span<const std::uint8_t> input, std::size_t limit) {
    OutputBytes output;
    // The first room is first_room's guess, capped by limit; with max_length 0 it is none, and the
    // loop stops at the first more.
    if (!output.reserve(first_room(input.size(), limit))) return nullptr;
    std::size_t consumed = 0;
    for (;;) {
        voderi::Pushed pushed{};
        {
            GilReleased released;
            // last is false because more input may come, so running out of input is no error here;
            // a short stream is caught by finish.
            pushed = state.decoder.push(input.subspan(consumed), output.room(), false);
        }
        consumed += pushed.consumed;
        output.wrote(pushed.produced);
        if (pushed.result == voderi::Result::ok) {
            state.eof = true;
            break;
        }
        if (pushed.result != voderi::Result::more) return raise_codec_error(pushed.result, state.decoder.fault());
        // max_length is reached; whatever remains stays with the decoder or in held for the next
        // call.
        if (output.size() == limit) break;
        if (consumed == input.size() && !output.room().empty()) break;  // it wants more input
        // The room grows toward limit and never past it while output is below it: a full 64 KiB
        // room under max_length 100000 grows to 100000, not 128 KiB.
        if (!output.grow(1, limit)) return nullptr;
    }
    // rest is the part of input the decoder did not take; when input is the joined copy, it lives
    // until decompress returns.
    const std::span<const std::uint8_t> rest = input.subspan(consumed);
    // After the end code, what is left becomes unused_data, and the decoder wants nothing more.
    if (state.eof) {
        state.unused_data = PyRef(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(rest.data()),
                                                            static_cast<Py_ssize_t>(rest.size())));
        if (!state.unused_data) return nullptr;
        state.held.clear();
        state.needs_input = false;
    } else if (rest.empty()) {
        state.held.clear();
        // Output that filled the room may have more behind it.
        state.needs_input = output.size() < limit;
    } else {
        // Untaken input is kept, so needs_input is false: the next call can go on with it alone.
        state.held.assign(rest.begin(), rest.end());
        state.needs_input = false;
    }
    return output.finish();
}

PyObject* decoder_decompress(PyObject* self, PyObject* args, PyObject* keywords) {
    static const char* names[] = {"data", "max_length", nullptr};
    PyObject* data = nullptr;
    Py_ssize_t max_length = -1;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|n:decompress", const_cast<char**>(names), &data,
                                     &max_length))
        return nullptr;
    DecoderState& state = *reinterpret_cast<DecoderObject*>(self)->state;
    InputBuffer input;
    if (!input.hold(data)) return nullptr;
    ObjectLock lock(state.mutex);
    if (state.eof) {
        PyErr_SetString(PyExc_EOFError, "the stream has ended already");
        return nullptr;
    }
    // A negative max_length, the default -1, means no limit.
    const std::size_t limit = max_length < 0 ? SIZE_MAX : static_cast<std::size_t>(max_length);
    // With nothing held, the caller's buffer is decoded where it lies, without a copy.
    if (state.held.empty()) return decoder_run(state, input.bytes(), limit);
    try {
        // Held input goes first, then the new; the move leaves state.held empty, so decoder_run
        // can refill it from rest, which points into joined.
        std::vector<std::uint8_t> joined = std::move(state.held);
        joined.insert(joined.end(), input.bytes().begin(), input.bytes().end());
        return decoder_run(state, joined, limit);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

// The input has ended: the error the stream's end gives when the decoder
// has not reached its end code (VoderiError), or nothing.
PyObject* decoder_finish(PyObject* self, PyObject*) {
    DecoderState& state = *reinterpret_cast<DecoderObject*>(self)->state;
    ObjectLock lock(state.mutex);
    // Past eof there is nothing to check, and finish returns None as often as it is called.
    if (!state.eof) {
        // No room: what the decoder would still write is no end of stream.
        const voderi::Pushed pushed = state.decoder.push(state.held, {}, true);
        if (pushed.result == voderi::Result::more)
            return raise_codec_error(voderi::Result::bad_stream, voderi::StreamFault::truncated);
        if (pushed.result != voderi::Result::ok) return raise_codec_error(pushed.result, state.decoder.fault());
        state.eof = true;  // the end code was all there, but the decoder had not said so yet
    }
    Py_RETURN_NONE;
}

PyObject* decoder_eof(PyObject* self, void*) {
    return PyBool_FromLong(reinterpret_cast<DecoderObject*>(self)->state->eof);
}

PyObject* decoder_needs_input(PyObject* self, void*) {
    return PyBool_FromLong(reinterpret_cast<DecoderObject*>(self)->state->needs_input);
}

PyObject* decoder_unused_data(PyObject* self, void*) {
    return Py_NewRef(reinterpret_cast<DecoderObject*>(self)->state->unused_data.get());
}

PyMethodDef decoder_methods[] = {
    {"decompress", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(decoder_decompress)),
     METH_VARARGS | METH_KEYWORDS,
     "decompress($self, /, data, max_length=-1)\n--\n\nDecodes data; returns up to max_length bytes."},
    {"finish", decoder_finish, METH_NOARGS,
     "finish($self, /)\n--\n\nRaises VoderiError unless the stream has reached its end code."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef decoder_getset[] = {
    {"eof", decoder_eof, nullptr, "Whether the end code has been decoded.", nullptr},
    {"needs_input", decoder_needs_input, nullptr, "False while output waits without more input.", nullptr},
    {"unused_data", decoder_unused_data, nullptr, "The bytes after the end code.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot encoder_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(encoder_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(encoder_dealloc)},
    {Py_tp_methods, encoder_methods},
    {Py_tp_doc, const_cast<char*>("Encoder(level, literal_mode, dictionary_size)\n--\n\n"
                                  "One stream, pushed a piece at a time.")},
    {0, nullptr},
};

// The module attribute is the name after the last dot, Encoder; without Py_TPFLAGS_BASETYPE the
// type cannot be subclassed.
PyType_Spec encoder_layout = {"voderi._voderi.Encoder", sizeof(EncoderObject), 0, Py_TPFLAGS_DEFAULT, encoder_slots};

PyType_Slot decoder_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(decoder_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(decoder_dealloc)},
    {Py_tp_methods, decoder_methods},
    {Py_tp_getset, decoder_getset},
    {Py_tp_doc, const_cast<char*>("Decoder()\n--\n\nOne stream, pushed a piece at a time.")},
    {0, nullptr},
};

PyType_Spec decoder_layout = {"voderi._voderi.Decoder", sizeof(DecoderObject), 0, Py_TPFLAGS_DEFAULT, decoder_slots};

}  // namespace

// Encoder is added first, so a failure on Decoder leaves Encoder in the module, with the error
// set.
bool add_codec_types(PyObject* module) { return add_type(module, encoder_layout) && add_type(module, decoder_layout); }
