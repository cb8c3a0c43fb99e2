// What every part of the extension needs from CPython: owned references,
// the GIL let go around long calls, a bytes object grown as a call writes
// into it, a caller's buffer held for a call, an object lock, and the
// package's exception.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

// One owned reference; nullptr is none.
class PyRef {
public:
    PyRef() = default;
    explicit PyRef(PyObject* object) : object_(object) {}
    ~PyRef() { Py_XDECREF(object_); }
    PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    PyRef& operator=(PyRef&& other) noexcept {
        if (this != &other) Py_XSETREF(object_, std::exchange(other.object_, nullptr));
        return *this;
    }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;

    PyObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Hands the reference over.
    PyObject* release() { return std::exchange(object_, nullptr); }

private:
    PyObject* object_ = nullptr;
};

// The GIL let go for a scope, so that other threads run Python meanwhile.
// Nothing in the scope may touch a Python object, but inside a Held.
class GilReleased {
public:
    GilReleased() : state_(PyEval_SaveThread()) {}
    ~GilReleased() { PyEval_RestoreThread(state_); }
    GilReleased(const GilReleased&) = delete;
    GilReleased& operator=(const GilReleased&) = delete;

    // The GIL taken back for a scope inside.
    class Held {
    public:
        explicit Held(GilReleased& released) : released_(released) { PyEval_RestoreThread(released_.state_); }
        ~Held() { released_.state_ = PyEval_SaveThread(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        GilReleased& released_;
    };

private:
    PyThreadState* state_;
};

// An object's mutex, taken by each method that releases the GIL, so that two
// threads never run one codec object at once. Waiting for it lets go of the
// GIL, for the thread that holds it may need the GIL to finish.
class ObjectLock {
public:
    explicit ObjectLock(std::mutex& mutex) : mutex_(mutex) {
        if (!mutex_.try_lock()) {
            GilReleased released;
            mutex_.lock();
        }
    }
    ~ObjectLock() { mutex_.unlock(); }
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;

private:
    std::mutex& mutex_;
};

// A caller's bytes-like object, held for a call: its bytes stay where they
// are, also while the GIL is let go.
class InputBuffer {
public:
    InputBuffer() = default;
    ~InputBuffer() {
        if (held_) PyBuffer_Release(&view_);
    }
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;

    // false with TypeError set when `object` gives no contiguous bytes.
    bool hold(PyObject* object);
    std::span<const std::uint8_t> bytes() const {
        return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
    }

private:
    Py_buffer view_{};
    bool held_ = false;
};

// A bytes object written from its start and cut to what was written. It is
// allocated by room, so that a call that cannot know its output's size
// asks for more as it goes; only reserve() and finish() need the GIL.
class OutputBytes {
public:
    OutputBytes() = default;
    OutputBytes(const OutputBytes&) = delete;
    OutputBytes& operator=(const OutputBytes&) = delete;

    // Room for `capacity` bytes in all, the written ones included; false
    // with MemoryError set.
    bool reserve(std::size_t capacity);
    // Room for at least `more` bytes beyond those written, growing by
    // doubling, but to no more than `limit` bytes in all.
    bool grow(std::size_t more, std::size_t limit = SIZE_MAX);
    std::span<std::uint8_t> room();
    void wrote(std::size_t count) { size_ += count; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // The bytes written, as a new reference; nullptr with an error set.
    PyObject* finish();

private:
    PyRef bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Makes the type `layout` describes and adds it to `module` under the last
// part of its name; false with an error set. `made`, when given, keeps a
// reference for the extension's own use.
bool add_type(PyObject* module, PyType_Spec& layout, PyTypeObject** made = nullptr);

// The end of a tp_dealloc: frees the object and lets go of its type, as
// every object of a type made by PyType_FromSpec holds it.
void free_object(PyObject* self);

// voderi.VoderiError, found when the module is made.
bool find_error_class();

// Raises VoderiError with `text` and `code` (the library's result number,
// none when the fault was not the codec's); returns nullptr for the caller
// to return.
PyObject* raise_voderi_error(std::string_view text, std::optional<int> code = std::nullopt);

// `text` as str: UTF-8, and a byte that is not part of a character (a name
// kept in a code page's raw bytes) as a lone surrogate, as os.fsdecode does.
PyObject* decoded_text(std::string_view text);
