/*
 * Gives Python the one-shot compress and decompress. Each holds the caller's buffer, runs the
 * codec over it with the GIL released, and returns one bytes object cut to what was written.
 * compress reserves implode_bound of the input up front and makes a single implode call.
 * decompress starts from first_room's guess and grows the output while the decoder answers more,
 * then refuses any bytes left after the end code.
 */
#include "codec_functions.hpp"

#include <new>
#include <string>

#include "codec_errors.hpp"
#include "voderi/codec.hpp"

PyObject* codec_compress(PyObject*, PyObject* args) {
    PyObject* data = nullptr;
    int level = 0;
    int literal_mode = 0;
    unsigned dictionary_size = 0;
    if (!PyArg_ParseTuple(args, "OiiI:compress", &data, &level, &literal_mode, &dictionary_size)) return nullptr;
    voderi::ImplodeOptions options;
    if (!implode_options_from(level, literal_mode, dictionary_size, options)) return nullptr;
    InputBuffer input;
    if (!input.hold(data)) return nullptr;
    // The bound is the most any stream of the input takes; the system gives
    // pages only to what is written, and the rest is handed back.
    OutputBytes output;
    if (!output.reserve(voderi::implode_bound(input.bytes().size()))) return nullptr;
    voderi::Written written{};
    {
        GilReleased released;
        written = voderi::implode(input.bytes(), output.room(), options);
    }
    if (written.result != voderi::Result::ok) return raise_codec_error(written.result);
    output.wrote(written.size);
    return output.finish();
}

PyObject* codec_decompress(PyObject*, PyObject* data) {
    InputBuffer input;
    if (!input.hold(data)) return nullptr;
    const std::span<const std::uint8_t> stream = input.bytes();
    const std::size_t bound = voderi::explode_bound(stream.size());
    OutputBytes output;
    if (!output.reserve(first_room(stream.size(), bound))) return nullptr;
    try {
        voderi::Decoder decoder;
        std::size_t consumed = 0;
        for (;;) {
            voderi::Pushed pushed{};
            {
                GilReleased released;
                // last is true because the whole stream is given at once, so the decoder may take
                // the input's end as the stream's end.
                pushed = decoder.push(stream.subspan(consumed), output.room(), true);
            }
            consumed += pushed.consumed;
            output.wrote(pushed.produced);
            if (pushed.result == voderi::Result::ok) break;
            if (pushed.result != voderi::Result::more) return raise_codec_error(pushed.result, decoder.fault());
            // With all of the stream given, more means the room is full.
            if (!output.grow(1, bound)) return nullptr;
        }
        // Bytes the decoder never took lie after the end code; with 3 left, the text ends in ": 3
        // bytes follow its end code" and carries bad_stream's number.
        if (consumed < stream.size()) {
            const std::size_t after = stream.size() - consumed;
            const std::string text = std::string(voderi::result_text(voderi::Result::bad_stream)) + ": " +
                                     std::to_string(after) + (after == 1 ? " byte follows" : " bytes follow") +
                                     " its end code";
            return raise_voderi_error(text, static_cast<int>(voderi::Result::bad_stream));
        }
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    return output.finish();
}
