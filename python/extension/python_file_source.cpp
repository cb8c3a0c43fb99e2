/*
 * Reads an archive's bytes through a Python file object's seek and readinto, as the reader's
 * ByteSource. open finds the size once by seeking to the end. Each read_at then takes the mutex
 * and the GIL, seeks to its offset and calls readinto on a memoryview of the reader's buffer until
 * it is full. A Python exception is fetched, cleared and turned into a cannot_read problem with
 * its text; a read that stops short becomes ended_early.
 */
#include "python_file_source.hpp"

#include <string>

namespace {

// The pending exception as text, and cleared: the reader words it as a
// problem of its own.
std::string taken_exception_text() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyRef owned_type(type);
    PyRef owned_value(value);
    PyRef owned_traceback(traceback);
    std::string text = "the file object failed";
    // Without an exception object the fixed text stands; a failing str() or UTF-8 conversion falls
    // back to it as well, with that new error cleared.
    if (!value) return text;
    PyRef shown(PyObject_Str(value));
    if (!shown) {
        PyErr_Clear();
        return text;
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(shown.get(), &size);
    if (!utf8) {
        PyErr_Clear();
        return text;
    }
    // With a value set, the type is set too, so the text is the exception's type name, a colon,
    // and its message.
    return std::string(reinterpret_cast<PyTypeObject*>(type)->tp_name) + ": " + std::string(utf8, size);
}

}  // namespace

std::unique_ptr<PythonFileSource> PythonFileSource::open(PyObject* file) {
    // seek(0, 2) moves to the end and returns that offset, the size; leaving the position at the
    // end does no harm, as every read seeks first.
    PyRef end(PyObject_CallMethod(file, "seek", "ii", 0, 2));
    if (!end) return nullptr;
    const unsigned long long size = PyLong_AsUnsignedLongLong(end.get());
    if (PyErr_Occurred()) return nullptr;
    // The reference kept here is dropped by the destructor.
    Py_INCREF(file);
    return std::unique_ptr<PythonFileSource>(new PythonFileSource(file, size));
}

PythonFileSource::~PythonFileSource() {
    // PyGILState_Ensure works whether or not this thread already holds the GIL, so the source can
    // be destroyed in either state.
    const PyGILState_STATE gil = PyGILState_Ensure();
    Py_DECREF(file_);
    PyGILState_Release(gil);
}

bool PythonFileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, Problem& problem) const {
    const std::lock_guard lock(mutex_);
    const PyGILState_STATE gil = PyGILState_Ensure();
    const bool read = read_held(offset, buffer, problem);
    PyGILState_Release(gil);
    return read;
}

bool PythonFileSource::read_held(std::uint64_t offset, std::span<std::uint8_t> buffer, Problem& problem) const {
    // Each read sets the position itself, since the file object's one position is shared by all
    // reads.
    PyRef moved(PyObject_CallMethod(file_, "seek", "K", static_cast<unsigned long long>(offset)));
    if (!moved) {
        problem = reader_problem(ReaderProblem::cannot_read, {taken_exception_text()});
        return false;
    }
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::span<std::uint8_t> rest = buffer.subspan(done);
        PyRef view(PyMemoryView_FromMemory(reinterpret_cast<char*>(rest.data()), static_cast<Py_ssize_t>(rest.size()),
                                           PyBUF_WRITE));
        if (!view) {
            problem = reader_problem(ReaderProblem::cannot_read, {taken_exception_text()});
            return false;
        }
        PyRef count(PyObject_CallMethod(file_, "readinto", "O", view.get()));
        // The buffer is the reader's: no view of it may outlive the call.
        // Released with readinto's own exception set aside, the one to tell.
        PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        if (!PyRef(PyObject_CallMethod(view.get(), "release", nullptr))) PyErr_Clear();
        PyErr_Restore(type, value, traceback);
        if (!count) {
            problem = reader_problem(ReaderProblem::cannot_read, {taken_exception_text()});
            return false;
        }
        // None: a file in non-blocking mode with nothing to give now.
        const std::size_t got = count.get() == Py_None ? 0 : PyLong_AsSize_t(count.get());
        if (PyErr_Occurred()) {
            problem = reader_problem(ReaderProblem::cannot_read, {taken_exception_text()});
            return false;
        }
        // A count of 0 or None ends the loop, as does a count larger than asked; the shortfall
        // check below then reports ended_early, so asking 10 bytes and getting 6, then 0, leaves
        // done at 6.
        if (got == 0 || got > rest.size()) break;
        done += got;
    }
    if (done < buffer.size()) {
        problem = reader_problem(ReaderProblem::ended_early);
        return false;
    }
    return true;
}
