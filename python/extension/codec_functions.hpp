// The one-shot calls: a whole input to a whole stream and back, each with
// a work area of its own, the GIL let go while the codec runs.
#pragma once

#include "python_support.hpp"

// compress(data, level, literal_mode, dictionary_size) -> bytes
PyObject* codec_compress(PyObject* module, PyObject* args);
// decompress(data) -> bytes: exactly one stream, nothing after its end code.
PyObject* codec_decompress(PyObject* module, PyObject* data);
