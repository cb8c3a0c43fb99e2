#include "python_support.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Large outputs are written once, front to back, into memory fresh from the
// system: faulting it in 4 KiB pages costs half as much again as decoding
// it (a 64 MiB stream: 200 ms of processor time against 130), so it is
// asked for in the processor's large pages, where the system has them to
// give (transparent huge pages, "madvise"): 10 ms more.
constexpr std::size_t kLargePage = 2 * 1024 * 1024;
constexpr std::size_t kLargePagesFrom = 2 * kLargePage;

void advise_large_pages(std::uint8_t* data, std::size_t size) {
    if (size < kLargePagesFrom) return;
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(data) % kLargePage;
    const std::size_t skip = misalignment == 0 ? 0 : kLargePage - misalignment;
    const std::size_t whole_pages = (size - skip) / kLargePage * kLargePage;
    // Only advice: memory that cannot have large pages keeps small ones.
    if (whole_pages > 0) madvise(data + skip, whole_pages, MADV_HUGEPAGE);
}

PyObject* error_class = nullptr;  // voderi.VoderiError, for the module's lifetime

}  // namespace

bool InputBuffer::hold(PyObject* object) {
    if (PyObject_GetBuffer(object, &view_, PyBUF_SIMPLE) != 0) return false;
    held_ = true;
    return true;
}

bool OutputBytes::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return true;
    if (capacity > static_cast<std::size_t>(PY_SSIZE_T_MAX)) {
        PyErr_NoMemory();
        return false;
    }
    const auto wanted = static_cast<Py_ssize_t>(capacity);
    if (!bytes_ || size_ == 0) {
        bytes_ = PyRef(PyBytes_FromStringAndSize(nullptr, wanted));
        if (!bytes_) return false;
    } else {
        PyObject* resized = bytes_.release();
        if (_PyBytes_Resize(&resized, wanted) != 0) return false;  // the object is gone then
        bytes_ = PyRef(resized);
    }
    capacity_ = capacity;
    advise_large_pages(reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes_.get())), capacity_);
    return true;
}

bool OutputBytes::grow(std::size_t more, std::size_t limit) {
    constexpr std::size_t kSmallest = 64 * 1024;
    const std::size_t needed = size_ + std::min(more, SIZE_MAX - size_);
    std::size_t capacity = std::max({needed, capacity_ < SIZE_MAX / 2 ? capacity_ * 2 : SIZE_MAX, kSmallest});
    capacity = std::max(std::min(capacity, limit), needed);
    return reserve(capacity);
}

std::span<std::uint8_t> OutputBytes::room() {
    if (!bytes_) return {};
    return {reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes_.get())) + size_, capacity_ - size_};
}

PyObject* OutputBytes::finish() {
    if (size_ == 0) return PyBytes_FromStringAndSize("", 0);
    if (size_ < capacity_) {
        PyObject* resized = bytes_.release();
        if (_PyBytes_Resize(&resized, static_cast<Py_ssize_t>(size_)) != 0) return nullptr;
        bytes_ = PyRef(resized);
        capacity_ = size_;
    }
    return bytes_.release();
}

bool add_type(PyObject* module, PyType_Spec& layout, PyTypeObject** made) {
    PyRef type(PyType_FromSpec(&layout));
    if (!type) return false;
    const char* name = std::strrchr(layout.name, '.');
    if (PyModule_AddObjectRef(module, name ? name + 1 : layout.name, type.get()) != 0) return false;
    if (made) *made = reinterpret_cast<PyTypeObject*>(type.release());
    return true;
}

void free_object(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

bool find_error_class() {
    PyRef errors(PyImport_ImportModule("voderi._errors"));
    if (!errors) return false;
    error_class = PyObject_GetAttrString(errors.get(), "VoderiError");
    return error_class != nullptr;
}

PyObject* raise_voderi_error(std::string_view text, std::optional<int> code) {
    PyRef message(decoded_text(text));
    if (!message) return nullptr;
    PyRef number(code ? PyLong_FromLong(*code) : Py_NewRef(Py_None));
    if (!number) return nullptr;
    PyRef error(PyObject_CallFunctionObjArgs(error_class, message.get(), number.get(), nullptr));
    if (error) PyErr_SetObject(error_class, error.get());
    return nullptr;
}

PyObject* decoded_text(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
}
