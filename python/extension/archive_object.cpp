/*
 * Implements the Python Archive type over a shared ArchiveCore. archive_new opens the code page
 * and the source (a descriptor or a Python file object), then walks every member once with the GIL
 * released, keeping each member beside its MemberFacts. Every later method takes its own copy of
 * the core through open_core, so close, which only empties the object's pointer, never frees a
 * core that a running call or an open member stream still holds. read, test and extract decode
 * through the reader library with the GIL released, and problems become exceptions through
 * raise_voderi_error.
 */
#include "archive_object.hpp"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>

#include "archive_core.hpp"
#include "codec_errors.hpp"
#include "format/code_page.hpp"
#include "format/container.hpp"
#include "format/member_stamp.hpp"
#include "member_stream_object.hpp"
#include "python_file_source.hpp"
#include "reader/member_extract.hpp"
#include "reader/member_names.hpp"
#include "reader/output_tree.hpp"

namespace {

// tp_alloc hands back memory on which no C++ constructor runs, so the shared_ptr lives on the heap
// behind a plain pointer, made in archive_new and deleted in archive_dealloc.
struct ArchiveObject {
    PyObject_HEAD
    std::shared_ptr<ArchiveCore>* core;  // empty once closed
};

std::shared_ptr<ArchiveCore>& core_of(PyObject* self) { return *reinterpret_cast<ArchiveObject*>(self)->core; }

// The open archive's core, or nullptr with ValueError set.
std::shared_ptr<ArchiveCore> open_core(PyObject* self) {
    // A copy, not a reference: the core stays alive for the whole call even if close empties the
    // object's pointer while the GIL is let go.
    std::shared_ptr<ArchiveCore> core = core_of(self);
    if (!core) PyErr_SetString(PyExc_ValueError, "the archive is closed");
    return core;
}

// The member at `index` (from 1), or nullptr with IndexError set.
const ArchiveMember* member_at(const ArchiveCore& core, Py_ssize_t index) {
    // Indexes count from 1: with 3 members, index 3 is members[2], and 0, 4 or any negative index
    // raises. The check on negatives comes before the cast to size_t.
    if (index < 1 || static_cast<std::size_t>(index) > core.members.size()) {
        PyErr_SetString(PyExc_IndexError, "no member has that index");
        return nullptr;
    }
    return &core.members[static_cast<std::size_t>(index) - 1];
}

// Turns each outcome of CodePage::open into a ValueError naming the code page. The return after
// the switch covers a value outside the enum.
bool open_code_page(CodePage& code_page, const std::string& name) {
    switch (code_page.open(name)) {
        case CodePage::Opened::ok: return true;
        case CodePage::Opened::unknown:
            PyErr_Format(PyExc_ValueError, "unknown code page '%s'", name.c_str());
            return false;
        case CodePage::Opened::changes_ascii:
            PyErr_Format(PyExc_ValueError, "the code page '%s' does not keep ASCII as it is", name.c_str());
            return false;
    }
    return false;
}

// Reads the trailer and walks every member; false with `problem`.
bool walk_archive(ArchiveCore& core, const CodePage& code_page, Problem& problem) {
    // On success, members and facts have grown in step, so facts[i] describes members[i]. A member
    // is stored only after its stream header has been read.
    if (!core.reader.open(*core.source, problem)) return false;
    code_page.to_utf8(trailer_label(core.reader.trailer()), core.label);
    ArchiveMember member;
    for (;;) {
        const WalkStep step = core.reader.next_member(member, problem);
        if (step == WalkStep::end) return true;
        if (step == WalkStep::broken) {
            // The member's label is put in front only when the member carries a nonzero index.
            if (member.index != 0) problem.text = member_label(member, code_page) + ": " + problem.text;
            return false;
        }
        MemberFacts facts;
        // false is passed to member_output_path, and only the shown text is kept.
        facts.filename = member_output_path(member, code_page, false).shown;
        facts.label = member_label(member, code_page);
        if (!read_stream_header(core.reader, member, facts.stream, problem)) {
            problem.text = facts.label + ": " + problem.text;
            return false;
        }
        core.members.push_back(member);
        core.facts.push_back(std::move(facts));
    }
}

// Everything happens here rather than in an init slot. Both arguments are required: source may be
// any object, and charset must be a str.
PyObject* archive_new(PyTypeObject* type, PyObject* args, PyObject* keywords) {
    static const char* names[] = {"source", "charset", nullptr};
    PyObject* source = nullptr;
    const char* charset = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "Os:Archive", const_cast<char**>(names), &source, &charset))
        return nullptr;
    // An int is a descriptor open for reading, the archive's to close.
    UniqueFd fd;
    if (PyLong_Check(source)) {
        const long number = PyLong_AsLong(source);
        if (number == -1 && PyErr_Occurred()) return nullptr;
        // Rejects numbers that fit a long but not an int descriptor, such as negative ones.
        if (number < 0 || number > INT_MAX) {
            PyErr_SetString(PyExc_ValueError, "not a file descriptor");
            return nullptr;
        }
        fd.reset(static_cast<int>(number));
    }
    // Every failing return below leaves self to PyRef. Only the final release hands the object to
    // Python.
    PyRef self(type->tp_alloc(type, 0));
    if (!self) return nullptr;
    auto* object = reinterpret_cast<ArchiveObject*>(self.get());
    try {
        object->core = new std::shared_ptr<ArchiveCore>(std::make_shared<ArchiveCore>());
        ArchiveCore& core = **object->core;
        core.charset = charset;
        CodePage code_page;
        // The code page is opened before the source, so an unknown charset fails before the file
        // is touched.
        if (!open_code_page(code_page, core.charset)) return nullptr;
        if (fd.valid()) {
            auto file = std::make_unique<FileSource>();
            Problem problem;
            // A descriptor the FileSource cannot adopt raises with the problem's text.
            if (!file->adopt(std::move(fd), problem)) return raise_voderi_error(problem.text);
            core.source = std::move(file);
        } else {
            core.source = PythonFileSource::open(source);
            if (!core.source) return nullptr;
        }
        Problem problem;
        bool walked = false;
        {
            GilReleased released;
            // Walks the whole archive with the GIL let go. The lock is retaken at the end of the
            // block, before any error is raised.
            walked = walk_archive(core, code_page, problem);
        }
        if (!walked) return raise_voderi_error(problem.text);
    } catch (const std::bad_alloc&) {
        // Covers allocations made while building the core, its strings and its member vectors.
        return PyErr_NoMemory();
    }
    return self.release();
}

void archive_dealloc(PyObject* self) {
    // Drops only this object's share. The core itself goes when the last member stream holding it
    // goes.
    delete reinterpret_cast<ArchiveObject*>(self)->core;
    free_object(self);
}

PyObject* stamp_tuple(const MemberHeader& header) {
    CalendarTime calendar;
    // Any stored stamp other than a valid one gives None instead of a tuple.
    if (stored_stamp(header.write_date, header.write_time, calendar) != StoredStamp::valid) Py_RETURN_NONE;
    return Py_BuildValue("(iiiiii)", calendar.year, calendar.month, calendar.day, calendar.hour, calendar.minute,
                         calendar.second);
}

PyObject* optional_text(const char* text) {
    if (!text) Py_RETURN_NONE;
    return PyUnicode_FromString(text);
}

PyObject* optional_size(unsigned size) {
    // A dictionary size of 0 becomes None, in the same way a null literal mode does.
    if (size == 0) Py_RETURN_NONE;
    return PyLong_FromUnsignedLong(size);
}

// [(index, stored_name, filename, compress_size, date_time, literal_mode,
// dictionary_size)], in stored order.
PyObject* archive_members(PyObject* self, PyObject*) {
    // Fails with ValueError once the archive is closed.
    const std::shared_ptr<ArchiveCore> core = open_core(self);
    if (!core) return nullptr;
    PyRef list(PyList_New(0));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < core->members.size(); ++i) {
        const ArchiveMember& member = core->members[i];
        const MemberFacts& facts = core->facts[i];
        PyRef filename(decoded_text(facts.filename));
        PyRef stamp(stamp_tuple(member.header));
        PyRef mode(optional_text(facts.stream.literal_mode));
        PyRef dictionary(optional_size(facts.stream.dictionary_size));
        // Each builder that gave nullptr has set an error. The PyRefs release whatever was already
        // built.
        if (!filename || !stamp || !mode || !dictionary) return nullptr;
        // y# gives the stored name as raw bytes, undecoded. The O items take their own references,
        // so the PyRefs can still drop theirs.
        PyRef row(Py_BuildValue("(ky#OkOOO)", static_cast<unsigned long>(member.index), member.stored_name.data(),
                                static_cast<Py_ssize_t>(member.stored_name.size()), filename.get(),
                                static_cast<unsigned long>(member.stream_size()), stamp.get(), mode.get(),
                                dictionary.get()));
        if (!row || PyList_Append(list.get(), row.get()) != 0) return nullptr;
    }
    return list.release();
}

// A member's problem, named by its label, with the codec's result number
// when the decoder found it.
PyObject* raise_member_problem(const MemberFacts& facts, const Problem& problem, voderi::Result result) {
    // decoder_fault_code gives no code for ok or write_failed. Read problems, which are passed
    // with ok, therefore carry none.
    return raise_voderi_error(facts.label + ": " + problem.text, decoder_fault_code(result));
}

// Writes each block into a bytes object, which grows with the GIL taken
// back for a moment.
class BytesSink final : public ExpandedSink {
public:
    // Keeps a reference to the released GIL so that take can hold the GIL again just long enough
    // to grow the output.
    BytesSink(OutputBytes& output, GilReleased& released) : output_(output), released_(released) {}
    bool take(std::span<const std::uint8_t> block) override {
        // Growth happens only when the block does not fit the room left. Returning false stops
        // decoding, and failed_ tells the caller that a Python error is already set.
        if (block.size() > output_.room().size()) {
            GilReleased::Held held(released_);
            if (!output_.grow(block.size())) {
                failed_ = true;
                return false;
            }
        }
        std::copy(block.begin(), block.end(), output_.room().begin());
        output_.wrote(block.size());
        return true;
    }
    bool failed() const { return failed_; }  // a Python error is set then

private:
    OutputBytes& output_;
    GilReleased& released_;
    bool failed_ = false;
};

PyObject* archive_read(PyObject* self, PyObject* argument) {
    const std::shared_ptr<ArchiveCore> core = open_core(self);
    if (!core) return nullptr;
    const Py_ssize_t index = PyLong_AsSsize_t(argument);
    if (index == -1 && PyErr_Occurred()) return nullptr;
    const ArchiveMember* member = member_at(*core, index);
    if (!member) return nullptr;
    OutputBytes output;
    // Example: a 1000-byte stream asks first_room for min(16384, explode_bound(1002)). That is the
    // 16 KiB floor unless the bound is smaller, and the sink grows past it as needed.
    const std::size_t size = member->stream_size();
    // A damaged stream may decode a little beyond its own bound.
    if (!output.reserve(first_room(size, voderi::explode_bound(size + 2)))) return nullptr;
    StreamOutcome outcome;
    bool failed = false;
    // The GilReleased and the sink live inside the try block. The GIL is held again before
    // PyErr_NoMemory runs or the outcome is inspected.
    try {
        GilReleased released;
        BytesSink sink(output, released);
        voderi::Decoder decoder;
        outcome = decode_member(decoder, core->reader, *member, sink);
        failed = sink.failed();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    // The sink's failure is checked first because its error is already set. After it come a
    // problem reading the source, then damage the decoder reported with its result.
    if (failed) return nullptr;
    // index - 1 maps the member back to its facts, because indexes count from 1 and facts run
    // parallel to members.
    const MemberFacts& facts = core->facts[member->index - 1];
    if (outcome.read_problem) return raise_member_problem(facts, *outcome.read_problem, voderi::Result::ok);
    if (const std::optional<Problem> damage = stream_damage(outcome, member->stream_size()))
        return raise_member_problem(facts, *damage, outcome.result);
    return output.finish();
}

PyObject* archive_open_member(PyObject* self, PyObject* argument) {
    const std::shared_ptr<ArchiveCore> core = open_core(self);
    if (!core) return nullptr;
    const Py_ssize_t index = PyLong_AsSsize_t(argument);
    if (index == -1 && PyErr_Occurred()) return nullptr;
    if (!member_at(*core, index)) return nullptr;
    // Passes the shared core, so the stream keeps reading after close.
    return new_member_stream(core, static_cast<std::size_t>(index) - 1);
}

// The first damaged member's index, or None; VoderiError when the archive
// cannot be read.
PyObject* archive_test(PyObject* self, PyObject*) {
    const std::shared_ptr<ArchiveCore> core = open_core(self);
    if (!core) return nullptr;
    std::optional<std::size_t> damaged;
    std::optional<Problem> unreadable;
    std::size_t position = 0;
    try {
        GilReleased released;
        voderi::Decoder decoder;
        DiscardedBytes sink;
        // One Decoder serves every member. The loop stops after the first member found damaged or
        // unreadable.
        for (; position < core->members.size() && !damaged && !unreadable; ++position) {
            const ArchiveMember& member = core->members[position];
            const StreamOutcome outcome = decode_member(decoder, core->reader, member, sink);
            unreadable = outcome.read_problem;
            if (stream_damage(outcome, member.stream_size())) damaged = member.index;
        }
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    // position has already been stepped past the failing member. Example: when members[2] cannot
    // be read, position ends at 3, so facts[2] names the member.
    if (unreadable) return raise_member_problem(core->facts[position - 1], *unreadable, voderi::Result::ok);
    if (!damaged) Py_RETURN_NONE;
    // damaged holds the member's index from 1, not its position.
    return PyLong_FromSize_t(*damaged);
}

// extract(indexes, directory): writes each member below `directory` (made
// when missing), replacing a file at its name once the member is complete,
// as voderi extract --overwrite does. Returns the problems that left the
// file written (its stamp), for warnings; raises at the first member that
// is not written, the ones before it staying.
PyObject* archive_extract(PyObject* self, PyObject* args) {
    PyObject* indexes = nullptr;
    PyObject* directory_argument = nullptr;
    if (!PyArg_ParseTuple(args, "OO&:extract", &indexes, PyUnicode_FSConverter, &directory_argument)) return nullptr;
    // FSConverter accepts str, bytes or path-like objects and gives a new bytes object. The PyRef
    // owns it from here, so every return below releases it.
    PyRef directory_bytes(directory_argument);
    const std::shared_ptr<ArchiveCore> core = open_core(self);
    if (!core) return nullptr;
    // Gives a list or tuple that can be indexed by position.
    PyRef sequence(PySequence_Fast(indexes, "the indexes must be a sequence"));
    if (!sequence) return nullptr;
    const std::string directory(PyBytes_AS_STRING(directory_bytes.get()),
                                static_cast<std::size_t>(PyBytes_GET_SIZE(directory_bytes.get())));
    PyRef warnings(PyList_New(0));
    if (!warnings) return nullptr;
    try {
        CodePage code_page;  // one for each call: a code page serves one thread at a time
        if (!open_code_page(code_page, core->charset)) return nullptr;
        UniqueFd destination;
        Problem problem;
        bool opened = false;
        {
            GilReleased released;
            // The destination is opened once, and its descriptor serves every member.
            opened = open_destination(directory, destination, problem);
        }
        if (!opened) return raise_voderi_error(problem.text);
        const ExtractOptions options{false, ExistingFile::replace};
        // One Decoder is reused across all requested members.
        voderi::Decoder decoder;
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i) {
            // Each index is checked only when the loop reaches it. A bad index after good ones
            // raises with the earlier members already written.
            const Py_ssize_t index = PyLong_AsSsize_t(PySequence_Fast_GET_ITEM(sequence.get(), i));
            if (index == -1 && PyErr_Occurred()) return nullptr;
            const ArchiveMember* member = member_at(*core, index);
            if (!member) return nullptr;
            ExtractedMember done;
            {
                GilReleased released;
                done = extract_member(core->reader, *member, destination.get(), code_page, options, decoder);
            }
            const MemberFacts& facts = core->facts[member->index - 1];
            if (!done.written) {
                // A member that was not written and reported no problem still raises, with a
                // generic text.
                if (done.problems.empty()) return raise_voderi_error(facts.label + ": not written");
                return raise_member_problem(facts, done.problems.front(), done.stream_result);
            }
            // Problems that still left the member written become warning strings, each prefixed
            // with the member's label.
            for (const Problem& kept : done.problems) {
                PyRef text(decoded_text(facts.label + ": " + kept.text));
                if (!text || PyList_Append(warnings.get(), text.get()) != 0) return nullptr;
            }
        }
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    return warnings.release();
}

PyObject* archive_close(PyObject* self, PyObject*) {
    // Empties only this object's pointer, so calling close again does nothing more. Calls and
    // streams holding copies keep the core until they finish.
    core_of(self).reset();
    Py_RETURN_NONE;
}

PyObject* archive_label(PyObject* self, void*) {
    const std::shared_ptr<ArchiveCore> core = open_core(self);
    if (!core) return nullptr;
    return decoded_text(core->label);
}

PyObject* archive_preset_options(PyObject* self, void*) {
    const std::shared_ptr<ArchiveCore> core = open_core(self);
    if (!core) return nullptr;
    // Available until close, like every getter here that reads the core.
    return PyLong_FromUnsignedLong(core->reader.trailer().preset_options);
}

PyObject* archive_closed(PyObject* self, void*) { return PyBool_FromLong(!core_of(self)); }

// Each docstring begins with a signature line ended by "--", which Python's introspection reads as
// the method's signature.
PyMethodDef archive_methods[] = {
    {"members", archive_members, METH_NOARGS, "members($self, /)\n--\n\nEvery member's facts, in stored order."},
    {"read", archive_read, METH_O, "read($self, index, /)\n--\n\nThe member's bytes."},
    {"open", archive_open_member, METH_O, "open($self, index, /)\n--\n\nA stream of the member's bytes."},
    {"test", archive_test, METH_NOARGS, "test($self, /)\n--\n\nThe first damaged member's index, or None."},
    {"extract", archive_extract, METH_VARARGS,
     "extract($self, indexes, directory, /)\n--\n\nWrites the members below directory; returns warnings."},
    {"close", archive_close, METH_NOARGS, "close($self, /)\n--\n\nLets go of the archive."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef archive_getset[] = {
    {"label", archive_label, nullptr, "The trailer's volume label.", nullptr},
    {"preset_options", archive_preset_options, nullptr, "The trailer's preset option bits.", nullptr},
    {"closed", archive_closed, nullptr, "Whether close() has been called.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// No GC flag is set and no init slot is given, so construction ends in archive_new.
PyType_Slot archive_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(archive_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(archive_dealloc)},
    {Py_tp_methods, archive_methods},
    {Py_tp_getset, archive_getset},
    {Py_tp_doc, const_cast<char*>("Archive(source, charset)\n--\n\n"
                                  "An archive over a descriptor it owns, or over a file object.")},
    {0, nullptr},
};

// The basic size is ArchiveObject's, which holds only the object head and the pointer to the
// shared core.
PyType_Spec archive_layout = {"voderi._voderi.Archive", sizeof(ArchiveObject), 0, Py_TPFLAGS_DEFAULT, archive_slots};

}  // namespace

// Registers the type described by archive_layout on the module.
bool add_archive_type(PyObject* module) { return add_type(module, archive_layout); }
