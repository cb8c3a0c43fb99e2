// A member decoded as it is read, for SelfExtractingFile.open: each read
// pulls the next bytes through the reader's MemberDecoding, which reads the
// member's stream a piece at a time and checks it as decode_member does.
#pragma once

#include <memory>

#include "archive_core.hpp"
#include "python_support.hpp"

// Adds MemberStream to `module`; false with an error set.
bool add_member_stream_type(PyObject* module);

// A stream over member `position` (from 0) of `core`; nullptr with an
// error set.
PyObject* new_member_stream(std::shared_ptr<ArchiveCore> core, std::size_t position);
