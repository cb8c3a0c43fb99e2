// A member decoded as it is read, for SelfExtractingFile.open.
//
// The reader's decode_member takes a member from its first byte to its end
// code in one call, handing each expanded block to a sink; it is the one
// routine that decodes members (and checks them) for every user of the
// reader. To hand a member over as the caller reads it, without a copy of
// that routine, the stream runs it on a thread of its own, started by the
// first read: the sink waits with each block until the caller has taken
// it, so that no more than one block is held at a time.
#pragma once

#include <memory>

#include "archive_core.hpp"
#include "python_support.hpp"

// Adds MemberStream to `module`; false with an error set.
bool add_member_stream_type(PyObject* module);

// A stream over member `position` (from 0) of `core`; nullptr with an
// error set.
PyObject* new_member_stream(std::shared_ptr<ArchiveCore> core, std::size_t position);
