// The archive behind voderi.SelfExtractingFile: opened over a descriptor
// or a Python file object, walked once, and then read through the reader
// library's own routines, the GIL let go while they run: a member decoded
// into bytes or streamed, every member tested, members written below a
// directory exactly as voderi extract writes them.
#pragma once

#include "python_support.hpp"

// Adds Archive to `module`; false with an error set.
bool add_archive_type(PyObject* module);
