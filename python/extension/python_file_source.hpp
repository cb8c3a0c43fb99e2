// An archive's bytes from a Python file object that has no descriptor of
// its own to read with pread (io.BytesIO, a member of another archive,
// anything with seek and read): each read seeks and reads through the
// object's own methods.
//
// The reader calls read_at with the GIL let go, from any thread, so each
// read takes the source's mutex first and the GIL after it: one read at a
// time, for a file object has one position. No thread may wait for the
// mutex while it holds the GIL.
#pragma once

#include <memory>
#include <mutex>

#include "python_support.hpp"
#include "reader/byte_source.hpp"

class PythonFileSource final : public ByteSource {
public:
    // Over `file`, which it keeps a reference to, its size found by seeking
    // to its end; nullptr with a Python error set. Needs the GIL.
    static std::unique_ptr<PythonFileSource> open(PyObject* file);
    ~PythonFileSource() override;
    PythonFileSource(const PythonFileSource&) = delete;
    PythonFileSource& operator=(const PythonFileSource&) = delete;

    std::uint64_t size() const override { return size_; }
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, Problem& problem) const override;

private:
    PythonFileSource(PyObject* file, std::uint64_t size) : file_(file), size_(size) {}
    // Reads with the GIL held; false, with `problem`, on an exception or a
    // short read.
    bool read_held(std::uint64_t offset, std::span<std::uint8_t> buffer, Problem& problem) const;

    PyObject* file_;  // owned reference
    std::uint64_t size_;
    mutable std::mutex mutex_;
};
