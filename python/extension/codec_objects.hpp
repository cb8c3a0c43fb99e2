// The codec's objects for Python, each over one of the library's own and
// fed by its push calls: an Encoder that takes its input in pieces, and a
// Decoder on the contract of lzma.LZMADecompressor (max_length, eof,
// unused_data, needs_input, EOFError past the end). Each keeps its work
// area for its life and lets go of the GIL while the codec runs; a lock
// keeps two threads from running one object at once.
#pragma once

#include "python_support.hpp"

// Adds Encoder and Decoder to `module`; false with an error set.
bool add_codec_types(PyObject* module);
